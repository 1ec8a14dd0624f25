// The download button in Chromium: the downloaded .cube file, its suggested name, the message,
// and look names that fold.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import crypto from 'node:crypto';
import { sharedPageSession, drawPicture } from '../support/lut-page.js';

const session = sharedPageSession();

// A page with a still and a reference loaded, so that the download is enabled and the look acts.
async function openLoadedPage() {
  const page = await session.open();
  const [still, ref] = [await page.evaluate(drawPicture, [64, 36, 1]), await page.evaluate(drawPicture, [48, 48, 9])];
  await page.evaluate(async ([s, r]) => {
    const io = await import('/lut-generator/intake.js');
    await io.useImage('src', s);
    await io.addRefs([r]);
  }, [still, ref]);
  assert.equal(await page.evaluate(() => document.getElementById('dl').disabled), false);
  return page;
}

// Chooses profile and output through the page's two selects.
async function choose(page, prof, out) {
  await page.selectOption('#prof', prof);
  await page.selectOption('#out', out);
}

// Clicks the button and resolves to the download's suggested name and bytes.
async function download(page) {
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('#dl')]);
  return { name: dl.suggestedFilename(), bytes: await fs.readFile(await dl.path()) };
}

// The engine's own .cube text and file name for the page's current state, with its hash.
const expected = (page) => page.evaluate(async () => {
  const e = await import('/lut-generator/engine/index.js');
  const N = Number(document.getElementById('size').value);
  const look = document.getElementById('name').value;
  const text = e.cubeText(e.buildLUT(N, e.P.out), N, e.IN[e.P.prof], e.OUT[e.P.out], look);
  const hash = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return {
    name: e.cubeFileName(look, e.IN[e.P.prof], e.OUT[e.P.out], N),
    length: text.length,
    sha256: [...new Uint8Array(hash)].map((b) => b.toString(16).padStart(2, '0')).join(''),
  };
});

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

test('the download holds the engine\'s .cube text for the chosen size and output', async () => {
  const page = await openLoadedPage();
  const cases = [
    [17, 'sg3c', 'dci_26', 'QV_Cadrelle_Look_SLog3-SGamut3Cine_to_DCIP3_17.cube'],
    [33, 'sg3c', '709_24', 'QV_Cadrelle_Look_SLog3-SGamut3Cine_to_Rec709_33.cube'],
    [65, '709', '2020_pq', 'QV_Cadrelle_Look_Rec709_to_Rec2020-PQ_65.cube'],
  ];
  for (const [N, prof, out, fileName] of cases) {
    await page.selectOption('#size', String(N));
    await choose(page, prof, out);
    await page.evaluate(async () => {
      // A slider off its default must reach the file as well.
      const e = await import('/lut-generator/engine/index.js');
      e.V.sat = 30;
    });
    const want = await expected(page);
    const got = await download(page);
    assert.equal(got.name, fileName, `${N} points`);
    assert.equal(want.name, fileName);
    assert.equal(got.bytes.length, want.length, `${N} points: size`);
    assert.equal(got.bytes.length, 27 * N ** 3 + got.bytes.indexOf('\n\n') + 2, 'header then N³ lines');
    assert.equal(sha256(got.bytes), want.sha256, `${N} points: bytes`);
    assert.equal(await page.textContent('#msg'), '✓ ' + fileName + ' heruntergeladen');
  }
  assert.equal(await page.locator('body a[download]').count(), 0, 'the temporary link is gone');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('look names fold to ASCII in TITLE and to a safe file name', async () => {
  const page = await openLoadedPage();
  const cases = [
    ['  Straße „Süd“ "Nacht"  ', 'TITLE "Strasse Sued \'Nacht\'"',
      'QV_Strasse_Sued_Nacht__SLog3-SGamut3Cine_to_Rec709_33.cube'],
    ['Ärger Öl Übel', 'TITLE "Aerger Oel Uebel"', 'QV_Aerger_Oel_Uebel_SLog3-SGamut3Cine_to_Rec709_33.cube'],
    ['青い夜', 'TITLE ""', 'QV__SLog3-SGamut3Cine_to_Rec709_33.cube'],
    ['   ', 'TITLE "Cadrelle Look"', 'QV_Cadrelle_Look_SLog3-SGamut3Cine_to_Rec709_33.cube'],
  ];
  for (const [look, title, fileName] of cases) {
    await page.fill('#name', look);
    const got = await download(page);
    const lines = got.bytes.toString('latin1').split('\n');
    assert.equal(got.name, fileName, JSON.stringify(look));
    assert.equal(lines[3], title, JSON.stringify(look));
    assert.ok(got.bytes.every((b) => b === 10 || (b >= 0x20 && b <= 0x7e)), 'printable ASCII and LF only');
    assert.equal(await page.textContent('#msg'), '✓ ' + fileName + ' heruntergeladen');
  }
  await page.close();
});
