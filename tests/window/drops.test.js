// Files dropped on the real window: WebKit hands pages no dropped files, so the window's own
// drop path must deliver them to the page's image zones; what is no picture is left out, and a
// file dropped beside the zones must not replace the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import zlib from 'node:zlib';
import { startDesktop, openApp, closeAll, waitFor, sleep, windowGeometry, windowIds } from '../support/desktop.js';
import { dragFiles } from '../support/file-drag.js';

const PAGE = 'nimbra://app.localhost/lut-generator/index.html';

let desktop, app, files;

// A PNG of one colour, width × height, so that the page's decoded picture can be recognised.
function png(width, height) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const length = Buffer.alloc(4), crc = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    crc.writeUInt32BE(zlib.crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, 0x80)]);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(Buffer.concat(Array(height).fill(row)))), chunk('IEND', Buffer.alloc(0)),
  ]);
}

before(async () => {
  desktop = await startDesktop();
  const dir = path.join(desktop.dirs.home, 'Bilder');
  files = {
    picture: path.join(dir, 'referenz.png'),
    folder: path.join(dir, 'Ordner'),
    text: path.join(dir, 'notizen.txt'),
  };
  await fs.mkdir(files.folder, { recursive: true });
  await fs.writeFile(files.picture, png(48, 30));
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
  await dragFiles(desktop, [files.folder, files.text, files.picture], await screenPoint('#dRef'));
  await waitFor(async () => (await references()).length > 0, 'the reference');
  await sleep(300);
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
  await dragFiles(desktop, [files.picture], await screenPoint('header h1'));
  await sleep(500);
  assert.equal(await app.url(), PAGE);
  assert.equal(await app.execute(() => window.__sameDocument), true, 'not reloaded or replaced');
  assert.deepEqual(await references(), ['48×30'], 'no second reference');
});
