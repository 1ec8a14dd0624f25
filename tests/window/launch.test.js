// The default browser is started with the desktop's launch context: a startup-notification id
// that carries the time of the user's click, so the desktop lets the browser come to the front.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, openApp, closeAll, waitFor, waitForWindow, windowGeometry, xTool } from '../support/desktop.js';

let desktop, app;

before(async () => {
  desktop = await startDesktop();
  app = await openApp(desktop);
});

after(() => closeAll(() => app?.end(), desktop?.close));

test('a real click on an outside link launches the browser with the click\'s time', async () => {
  const box = await app.execute(() => {
    const a = document.createElement('a');
    a.href = 'https://example.org/angeklickt';
    a.textContent = 'außen';
    a.style.cssText = 'position:fixed;left:40px;top:220px;z-index:99999;padding:20px;background:#fff';
    document.body.append(a);
    const r = a.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  const { x, y } = await windowGeometry(desktop, await waitForWindow(desktop, 'Nimbra LUT Generator'));
  await xTool(desktop, 'xdotool', ['mousemove', String(Math.round(x + box.x)), String(Math.round(y + box.y)), 'click', '1']);
  await waitFor(async () => (await desktop.opened()).includes('https://example.org/angeklickt'), 'the browser');
  const index = (await desktop.opened()).indexOf('https://example.org/angeklickt');
  const id = (await desktop.startupIds())[index];
  const time = Number(/_TIME(\d+)$/.exec(id)?.[1]);
  assert.ok(time > 0, `a startup id with the click's time: ${JSON.stringify(id)}`);
});
