// The export in the real window: the .cube file lands in the download folder under its name
// with the engine's bytes, and further exports of the same name land beside it, never over it;
// the message line names the file each one was saved as.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs/promises';
import path from 'node:path';
import { startDesktop, openApp, closeAll, waitFor } from '../support/desktop.js';

let desktop, app;

before(async () => {
  desktop = await startDesktop();
  app = await openApp(desktop);
});

after(() => closeAll(() => app?.end(), desktop?.close));

// The name a download gets when `name` and the n - 1 before it are taken.
const numbered = (name, n) => name.replace(/\.cube$/, ` (${n}).cube`);

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// The engine's file name and .cube text for the page's current state, computed in the page.
const expected = () => app.execute(async () => {
  const e = await import('/lut-generator/engine/index.js');
  const N = Number(document.getElementById('size').value);
  const look = document.getElementById('name').value;
  return {
    N,
    name: e.cubeFileName(look, e.IN[e.P.prof], e.OUT[e.P.out], N),
    text: e.cubeText(e.buildLUT(N, e.P.out), N, e.IN[e.P.prof], e.OUT[e.P.out], look),
  };
});

// Clicks the download button and resolves to the bytes of the file named `name` once it is there.
async function download(name) {
  await app.click('#dl');
  const file = path.join(desktop.dirs.downloads, name);
  await waitFor(() => fs.access(file).then(() => true, () => false), name, 30000);
  return fs.readFile(file);
}

// Waits until the message line says that the file `name` was saved.
const lineNames = (name) => waitFor(async () => await app.execute(() => document.getElementById('msg').textContent)
  === `✓ ${name} heruntergeladen`, `the line to name ${name}`);

test('a 33-point export of the demo lands in the download folder, and a second one beside it', async () => {
  assert.deepEqual(await app.execute(() => ['demo', 'dl'].map((id) => document.getElementById(id).textContent)),
    ['Beispielbilder laden', 'LUT als .cube herunterladen']);
  await app.click('#demo');
  // The demo names the look once both of its pictures are in.
  await waitFor(() => app.execute(() => document.getElementById('name').value !== ''), 'the demo to load');
  const want = await expected();
  assert.equal(want.N, 33, 'the page\'s default size');
  assert.equal(want.name, 'QV_Nimbra_Teal_Orange_SLog3-SGamut3Cine_to_Rec709_33.cube');

  const first = await download(want.name);
  await lineNames(want.name);
  assert.equal(first.length, Buffer.byteLength(want.text));
  assert.equal(sha256(first), sha256(want.text), 'the engine\'s bytes');
  assert.equal(first.toString().split('\n').filter((line) => /^[-\d.]+ [-\d.]+ [-\d.]+$/.test(line)).length, 33 ** 3);

  const second = await download(numbered(want.name, 1));
  // The file beside the first one, not the first one.
  await lineNames(numbered(want.name, 1));
  assert.equal(sha256(second), sha256(first));
  assert.deepEqual((await fs.readdir(desktop.dirs.downloads)).sort(), [want.name, numbered(want.name, 1)].sort(),
    'the first file kept, no partial file left');
});

test('exports clicked in quick succession, finishing together, each get a name of their own', async () => {
  const before = await fs.readdir(desktop.dirs.downloads);
  for (let i = 0; i < 3; i++) await app.execute(() => document.getElementById('dl').click());
  const files = () => fs.readdir(desktop.dirs.downloads);
  // Unfinished downloads have no name in the folder (or a hidden one) until they are whole.
  const named = async () => (await files()).filter((file) => !file.startsWith('.'));
  await waitFor(async () => (await named()).length === before.length + 3, 'three more files', 30000);
  const name = (await expected()).name;
  const contents = new Set();
  for (const file of await files()) contents.add(sha256(await fs.readFile(path.join(desktop.dirs.downloads, file))));
  assert.deepEqual((await files()).sort(), [name, ...[1, 2, 3, 4].map((n) => numbered(name, n))].sort());
  assert.equal(contents.size, 1, 'every file whole and alike');
  // The files are handed over in click order, so the last one took the last number.
  await lineNames(numbered(name, 4));
});
