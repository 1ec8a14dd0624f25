// The export in the real window: the .cube file lands in the download folder under its name
// with the engine's bytes, and a second export of the same name lands beside it.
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

test('a 33-point export of the demo lands in the download folder, and a second one beside it', async () => {
  assert.deepEqual(await app.execute(() => ['demo', 'dl'].map((id) => document.getElementById(id).textContent)),
    ['Beispielbilder laden', 'LUT als .cube herunterladen']);
  await app.click('#demo');
  await waitFor(() => app.execute(() => !document.getElementById('dl').disabled), 'the demo to load');
  const want = await expected();
  assert.equal(want.N, 33, 'the page\'s default size');
  assert.equal(want.name, 'QV_Nimbra_Teal_Orange_SLog3-SGamut3Cine_to_Rec709_33.cube');

  const first = await download(want.name);
  assert.equal(first.length, Buffer.byteLength(want.text));
  assert.equal(sha256(first), sha256(want.text), 'the engine\'s bytes');
  assert.equal(first.toString().split('\n').filter((line) => /^[-\d.]+ [-\d.]+ [-\d.]+$/.test(line)).length, 33 ** 3);

  const second = await download(want.name.replace(/\.cube$/, ' (1).cube'));
  assert.equal(sha256(second), sha256(first));
  assert.deepEqual((await fs.readdir(desktop.dirs.downloads)).sort(), [want.name, want.name.replace(/\.cube$/, ' (1).cube')].sort(),
    'the first file kept, no partial file left');
});
