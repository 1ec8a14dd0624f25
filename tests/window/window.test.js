// The real main window: its place on the desktop (maximized, title, restored and minimum size,
// background), the page it ends on restyled for the desktop and what of it reaches the X screen
// (the page, the moving sparks), the fatal stop when no display is there, and the shipped
// program: no test seams, its command line ignored, named after itself, its end when the window
// closes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { windowImage, colourCount } from '../support/x-screen.js';
import { startDesktop, openApp, closeAll, xTool, waitFor, windowIds, waitForWindow, windowGeometry, APP, PRODUCT_APP } from '../support/desktop.js';

const TITLE = 'Nimbra LUT Generator';
const BACKGROUND = [0x1c, 0x1c, 0x1e];

let desktop, app;

before(async () => {
  desktop = await startDesktop();
  app = await openApp(desktop);
});

after(() => closeAll(() => app?.end(), desktop?.close));

const appWindows = () => windowIds(desktop, TITLE);

// What the X server shows of the app's window.
const onScreen = async () => windowImage(desktop, (await appWindows())[0]);

test('the main window opens maximized, titled, with its minimum size', async () => {
  const [id, ...others] = await appWindows();
  assert.ok(id, 'a window titled ' + TITLE);
  assert.deepEqual(others, []);
  // The window manager marks the window maximized once it has placed it.
  const props = await waitFor(async () => {
    const text = await xTool(desktop, 'xprop', ['-id', id, '_NET_WM_NAME', '_NET_WM_STATE', 'WM_NORMAL_HINTS']);
    return /_NET_WM_STATE_MAXIMIZED_HORZ/.test(text) && text;
  }, 'the window to be maximized');
  assert.match(props, new RegExp(`_NET_WM_NAME\\(UTF8_STRING\\) = "${TITLE}"`));
  assert.match(props, /_NET_WM_STATE_MAXIMIZED_VERT/);
  assert.match(props, /_NET_WM_STATE_MAXIMIZED_HORZ/);
  assert.match(props, /program specified minimum size: 960 by 600/);
  assert.equal((await windowGeometry(desktop, id)).width, 1920, 'as wide as the screen');
});

test('index.html ends on the LUT generator page, restyled for the desktop', async () => {
  assert.equal(await app.url(), 'nimbra://app.localhost/lut-generator/index.html');
  // The desktop script looks at the window decorations again 600 ms after the document's content
  // has loaded: wait on the page's clock until that timer is due, then let it run.
  await app.execute(() => new Promise((resolve) => {
    const [navigation] = performance.getEntriesByType('navigation');
    const wait = () => {
      const loaded = navigation.domContentLoadedEventEnd;
      setTimeout(loaded > 0 && performance.now() > loaded + 600 ? resolve : wait, 20);
    };
    wait();
  }));
  const page = await app.execute(() => {
    const card = document.querySelector('.wrap');
    const style = getComputedStyle(card);
    return {
      footer: document.querySelector('.zk-ft span').textContent,
      hint: [...document.querySelectorAll('p.hint')].map((p) => p.textContent).find((t) => t.startsWith('Alles wird')),
      cardWidth: card.getBoundingClientRect().width,
      viewWidth: document.documentElement.clientWidth,
      radius: style.borderTopLeftRadius,
      shadow: style.boxShadow,
      body: getComputedStyle(document.body).backgroundColor,
    };
  });
  assert.deepEqual(page, {
    footer: 'Version 1.0.0 · Linux',
    hint: 'Alles wird in der App berechnet, deine Bilder werden nirgendwo hochgeladen.',
    cardWidth: page.viewWidth,
    viewWidth: page.viewWidth,
    radius: '0px',
    shadow: 'none',
    body: 'rgb(28, 28, 30)',
  });
  assert.ok(page.viewWidth > 1800, 'the page fills the maximized window');
});

test('the page reaches the screen, and the sparks above the download button move there', async () => {
  // A page of text and controls shows hundreds of colours; a window that paints only its
  // background a handful.
  const whole = (image) => ({ x: 0, y: 0, width: image.width, height: image.height });
  await waitFor(async () => {
    const image = await onScreen();
    return colourCount(image, whole(image)) > 200;
  }, 'the page on the X screen', 30000);

  const button = await app.execute(() => {
    const dl = document.getElementById('dl');
    dl.scrollIntoView({ block: 'center' });
    const r = dl.getBoundingClientRect();
    return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width) };
  });
  // The 36 px above the button, where ambient sparks rise: two captures differ once they move.
  const strip = { x: button.x, y: button.y - 36, width: button.width, height: 36 };
  const pixels = (image) => {
    const rows = [];
    for (let y = strip.y; y < strip.y + strip.height; y++) {
      for (let x = strip.x; x < strip.x + strip.width; x++) rows.push(image.pixel(x, y).join());
    }
    return rows.join(';');
  };
  const first = pixels(await onScreen());
  await waitFor(async () => pixels(await onScreen()) !== first, 'sparks moving on the X screen', 30000);
});

test('restored, the window has its inner size, and it cannot be made smaller than its minimum', async () => {
  const [id] = await appWindows();
  const { y } = await windowGeometry(desktop, id);
  // A double click on openbox's title bar restores the window.
  await xTool(desktop, 'xdotool', ['mousemove', '960', String(y - 8), 'click', '--repeat', '2', '--delay', '80', '1']);
  const size = async () => {
    const { width, height } = await windowGeometry(desktop, id);
    return { width, height, page: await app.execute(() => [innerWidth, innerHeight]) };
  };
  // Both the window and the page inside it follow: wait until each has changed, then compare.
  const changed = async (from) => { const now = await size(); return now.width !== from && now.page[0] !== from && now; };
  assert.deepEqual(await waitFor(() => changed(1920), 'the window to be restored'), { width: 1440, height: 900, page: [1440, 900] });
  await xTool(desktop, 'xdotool', ['windowsize', id, '500', '300']);
  assert.deepEqual(await waitFor(() => changed(1440), 'the resize'), { width: 960, height: 600, page: [960, 600] });
});

test('where no page paints, the web view shows the window background', async () => {
  await app.execute(() => { location.href = 'about:blank'; });
  await waitFor(async () => (await app.url()) === 'about:blank', 'about:blank');
  await waitFor(async () => {
    const image = await onScreen();
    return [0.25, 0.5, 0.75].every((f) => image.pixel(Math.floor(f * image.width), Math.floor(f * image.height))
      .join() === BACKGROUND.join());
  }, 'the background on the X screen', 30000);
});

// Runs the shipped program with the environment given; `done` gives its exit code (null when
// killed) and error output, and `endsWithin(ms)` the same, killing it should it still run then.
function runProduct(env, args) {
  const child = spawn(PRODUCT_APP, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const done = new Promise((resolve) => child.once('exit', (code) => resolve({ code, stderr })));
  const endsWithin = (limitMs) => {
    const limit = setTimeout(() => child.kill('SIGKILL'), limitMs);
    return done.finally(() => clearTimeout(limit));
  };
  return { child, done, endsWithin };
}

test('without a display the program stops at once with its start-up message and code 7', async () => {
  const env = { ...desktop.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const { code, stderr } = await runProduct(env, []).endsWithin(10000);
  assert.equal(code, 7, stderr);
  assert.match(stderr, /Nimbra App konnte nicht gestartet werden: \S/);
  assert.equal((await appWindows()).length, 1, 'no window of its own');
});

test('only the automation build has the test seams: WebDriver and a hub that tests can point elsewhere', async () => {
  const seams = ['--automation', 'NIMBRA_TEST_HUB_CONNECT_TO', 'NIMBRA_TEST_HUB_CA'];
  const has = async (binary) => {
    const bytes = await fs.readFile(binary);
    return seams.map((seam) => bytes.includes(seam));
  };
  assert.deepEqual(await has(APP), [true, true, true]);
  assert.deepEqual(await has(PRODUCT_APP), [false, false, false]);
});

test('the shipped program ignores its command line, and closing its window ends it', async () => {
  await app.end(); // one window of the app at a time on this screen
  app = null;
  await waitFor(async () => (await appWindows()).length === 0, 'the driven window to close');
  const { child, done, endsWithin } = runProduct(desktop.env, ['--automation', '--help', 'https://example.org/', '/etc/passwd']);
  try {
    const id = await waitForWindow(desktop, TITLE);
    await waitFor(async () => /MAXIMIZED_HORZ/.test(await xTool(desktop, 'xprop', ['-id', id, '_NET_WM_STATE'])), 'maximize');
    assert.equal(child.exitCode, null, 'still running');
    // Named after its executable in ps, top and system monitors (the kernel keeps 15 bytes).
    const comm = (await fs.readFile(`/proc/${child.pid}/comm`, 'utf8')).trim();
    assert.equal(comm, path.basename(PRODUCT_APP).slice(0, 15));
    assert.deepEqual(await desktop.opened(), [], 'no address handed on');
    // Alt+F4 is openbox's close: the window manager asks the window to close, as a user would.
    await xTool(desktop, 'xdotool', ['windowactivate', '--sync', id, 'key', 'alt+F4']);
    await waitFor(async () => (await appWindows()).length === 0, 'the window to close');
    assert.equal((await endsWithin(30000)).code, 0);
  } finally {
    child.kill('SIGKILL');
    await done;
  }
});
