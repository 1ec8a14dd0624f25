// Files dropped on the real window: WebKit hands pages no dropped files, so the window's own
// drop path must deliver them to the page's image zones; what is no picture is left out, and a
// file dropped beside the zones must not replace the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { startDesktop, openApp, closeAll, waitFor, windowGeometry, windowIds } from '../support/desktop.js';
import { dragFiles } from '../support/file-drag.js';
import { plainPng } from '../support/png.js';

const PAGE = 'nimbra://app.localhost/lut-generator/index.html';

let desktop, app, files;

before(async () => {
  desktop = await startDesktop();
  const dir = path.join(desktop.dirs.home, 'Bilder');
  files = {
    picture: path.join(dir, 'referenz.png'),
    folder: path.join(dir, 'Ordner'),
    text: path.join(dir, 'notizen.txt'),
  };
  await fs.mkdir(files.folder, { recursive: true });
  await fs.writeFile(files.picture, plainPng(48, 30, [128, 128, 128]));
  await fs.writeFile(files.text, 'keine Bilddaten');
  app = await openApp(desktop);
});

after(() => closeAll(() => app?.end(), desktop?.close));

// The screen point at the middle of the element that `css` selects, scrolled into view.
async function screenPoint(css) {
  const rect = await app.execute((selector) => {
    const element = document.querySelector(selector);
    element.scrollIntoView({ block: 'center' });
    const r = element.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  }, css);
  const [id] = await windowIds(desktop, 'Nimbra LUT Generator');
  const view = await windowGeometry(desktop, id);
  return { x: Math.round(view.x + rect.x), y: Math.round(view.y + rect.y) };
}

// Records in the page the element under the pointer at each drag event and the last event's type
// (a drop shows once the window's drop script has dispatched it again with the files).
const watchDrags = () => app.execute(() => {
  for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) {
    window.addEventListener(type, (e) => { window.__drag = { type, target: e.target }; }, true);
  }
});

// Whether the page has seen the dragged pointer over the element that `css` selects.
const draggedOver = (css) => () => app.execute((selector) =>
  !!window.__drag && document.querySelector(selector).contains(window.__drag.target), css);

const references = () => app.execute(async () =>
  (await import('/lut-generator/intake.js')).REFS.map((im) => `${im.naturalWidth ?? im.width}×${im.naturalHeight ?? im.height}`));

test('a dropped picture becomes a reference; a dropped folder and a text file are left out', async () => {
  // Notes the addresses that the window's drop script fetches the dropped files from.
  await app.execute(() => {
    const fetchFirst = window.fetch;
    window.__fetched = [];
    window.fetch = function (input, ...rest) {
      window.__fetched.push(String(input));
      return fetchFirst.call(this, input, ...rest);
    };
  });
  await watchDrags();
  await dragFiles(desktop, [files.folder, files.text, files.picture], await screenPoint('#dRef'),
    { arrived: draggedOver('#dRef'), accepted: true });
  // The zone shows its tiles once every file of the drop has been taken or left out.
  await waitFor(() => app.execute(() => document.querySelectorAll('#dRef .rf').length > 0), 'the reference tiles');
  assert.deepEqual(await references(), ['48×30']);

  // Each dropped file can be read once, by that drop, and never again.
  const again = await app.execute(async () => Promise.all(window.__fetched.map(async (url) => {
    try {
      const response = await fetch(url);
      return { url, ok: response.ok, bytes: (await response.arrayBuffer()).byteLength };
    } catch {
      return { url, ok: false };
    }
  })));
  assert.equal(again.length, 2, 'the picture and the text file, not the folder');
  for (const { url, ok } of again) {
    assert.match(url, /^nimbra:\/\/app\.localhost\/\.nimbra-drop\//);
    assert.equal(ok, false, url);
  }
});

test('a file dropped beside the zones leaves the page as it was', async () => {
  await app.execute(() => { window.__sameDocument = true; });
  // The compare view: in the page, beside the two zones.
  await dragFiles(desktop, [files.picture], await screenPoint('#cmp'),
    { arrived: draggedOver('#cmp'), accepted: false });
  // The drag is over for the page too once it has left or been dropped.
  await waitFor(() => app.execute(() => ['dragleave', 'drop'].includes(window.__drag.type)), 'the page to see the drag end');
  assert.equal(await app.url(), PAGE);
  assert.equal(await app.execute(() => window.__sameDocument), true, 'not reloaded or replaced');
  assert.deepEqual(await references(), ['48×30'], 'no second reference');
});
