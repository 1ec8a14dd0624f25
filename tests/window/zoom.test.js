// Zoom in the real window: the keys and Ctrl with the wheel, sent as real X input, set the web
// view's zoom, and the page's zoom overlay shows the new level.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, openApp, closeAll, waitFor, waitForWindow, windowGeometry, xTool } from '../support/desktop.js';

let desktop, app, windowId;

before(async () => {
  desktop = await startDesktop();
  app = await openApp(desktop);
  windowId = await waitForWindow(desktop, 'Nimbra LUT Generator');
  // The pointer over the page, for the wheel; the window focused, for the keys.
  const { x, y, width, height } = await windowGeometry(desktop, windowId);
  await xTool(desktop, 'xdotool', ['mousemove', String(x + width / 2), String(y + height / 2)]);
  await xTool(desktop, 'xdotool', ['windowactivate', '--sync', windowId]);
});

after(() => closeAll(() => app?.end(), desktop?.close));

// What the page sees: its zoom as the overlay reckons it, as the last resize event told it, and
// the overlay's text while shown. The page gets resize events with its rendering updates, and two
// changes between two updates that cancel out give none, so each step waits for its event.
const pageZoom = () => app.execute(() => {
  if (!window.__resized) {
    window.__resized = [];
    addEventListener('resize', () => window.__resized.push(Math.round(outerWidth / innerWidth * 100)));
  }
  const hud = document.getElementById('qv-zoomhud');
  return {
    ratio: Math.round(outerWidth / innerWidth * 100),
    resized: window.__resized.at(-1) ?? null,
    shown: hud.classList.contains('on'),
    text: hud.querySelector('span').textContent + ' ' + hud.querySelector('small').textContent,
  };
});

test('the zoom keys and Ctrl with the wheel step through the levels, and the overlay shows each', async () => {
  assert.equal((await pageZoom()).ratio, 100, 'the page starts at 100 %');
  // The overlay takes its first level while the window is still being laid out at start-up, so
  // which level it holds is not known: after two different levels it has shown the second.
  // (The first look at the page also starts recording its resize events.)
  const steps = [
    [['key', 'ctrl+minus'], 90, null],
    [['key', 'ctrl+0'], 100, '100 % Standard'],
    [['key', 'ctrl+plus'], 110, '110 % größer'],
    [['key', 'ctrl+plus'], 115, '115 % größer'],
    [['key', 'ctrl+minus'], 110, '110 % größer'],
    [['key', 'ctrl+0'], 100, '100 % Standard'],
    [['key', 'ctrl+equal'], 110, '110 % größer'],
    [['key', 'ctrl+KP_Subtract'], 100, '100 % Standard'],
    [['key', 'ctrl+KP_Subtract'], 90, '90 % kleiner'],
    [['key', 'ctrl+KP_Add'], 100, '100 % Standard'],
    [['keydown', 'ctrl', 'click', '5', 'keyup', 'ctrl'], 90, '90 % kleiner'],
    [['keydown', 'ctrl', 'click', '4', 'click', '4', 'keyup', 'ctrl'], 110, '110 % größer'],
    [['key', 'ctrl+KP_0'], 100, '100 % Standard'],
  ];
  for (const [input, ratio, text] of steps) {
    await xTool(desktop, 'xdotool', input);
    const seen = await waitFor(async () => {
      const now = await pageZoom();
      return now.ratio === ratio && now.resized === ratio && (text === null || (now.shown && now.text === text)) && now;
    }, `${input.join(' ')} to give ${text ?? ratio}`, 60000).catch(async (error) => {
      throw new Error(`${error.message}; the page shows ${JSON.stringify(await pageZoom())}`);
    });
    if (text !== null) assert.equal(seen.text, text);
  }
});

test('the wheel without Ctrl scrolls the page and leaves the zoom alone', async () => {
  await xTool(desktop, 'xdotool', ['key', 'ctrl+0']);
  await waitFor(async () => (await pageZoom()).ratio === 100, '100 %');
  await app.execute(() => window.scrollTo(0, 0));
  await xTool(desktop, 'xdotool', ['click', '5', 'click', '5']);
  await waitFor(() => app.execute(() => window.scrollY > 0), 'the page to scroll');
  assert.equal((await pageZoom()).ratio, 100);
});
