// Large pictures: a camera still is read exactly as the web view draws it; a picture beyond the
// size read as drawn goes through a well resampled copy, and the page stays alive with it.
// (References go through the same loadImg and pixels.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageSession } from '../support/lut-page.js';
import { installIntakeKit } from '../support/intake-kit.js';

let session;
before(async () => { session = await startPageSession(); });
after(async () => { await session?.close(); });

/**
 * Runs in the page: compares pixels(im, max) with drawing the picture itself onto a canvas of
 * the same size, for both bounds in use; per bound the share of differing colour bytes and
 * their mean difference in levels.
 */
function compareWithDrawing(im, pixels) {
  return [360, 1280].map((max) => {
    const got = pixels(im, max);
    const c = document.createElement('canvas');
    c.width = got.width;
    c.height = got.height;
    const ctx = c.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(im, 0, 0, c.width, c.height);
    const want = ctx.getImageData(0, 0, c.width, c.height).data;
    let differing = 0, sum = 0, bytes = 0;
    for (let i = 0; i < want.length; i++) {
      if (i % 4 === 3) continue;
      const d = Math.abs(want[i] - got.data[i]);
      differing += d > 0;
      sum += d;
      bytes++;
    }
    return { max, size: [got.width, got.height], differing: differing / bytes, mean: sum / bytes };
  });
}

/** A fresh tab on the page with the intake kit and compareWithDrawing installed. */
async function openWithKit() {
  const page = await session.open();
  await installIntakeKit(page);
  await page.addScriptTag({ content: `window.compareWithDrawing = ${compareWithDrawing}` });
  return page;
}

test('a 6000 × 4000 photo is read exactly as drawing the picture itself, at both bounds', async () => {
  const page = await openWithKit();
  const result = await page.evaluate(async () => {
    const k = window.kit;
    const { loadImg, pixels } = await k.intake;
    const photo = await k.file(6000, 4000, { encode: 'image/jpeg', fine: true });
    const im = await loadImg(URL.createObjectURL(photo));
    return window.compareWithDrawing(im, pixels);
  });
  assert.deepEqual(result.map((r) => [r.max, r.size, r.differing]), [[360, [360, 240], 0], [1280, [1280, 853], 0]]);
  await page.close();
});

test('a 12800 × 8000 still: read through a finely resampled copy, analysed with a reference, shown at 1280 × 800', async () => {
  const page = await openWithKit();
  const result = await page.evaluate(async () => {
    const k = window.kit;
    const big = await k.file(12800, 8000, { name: 'huge.jpg', type: 'image/jpeg', encode: 'image/jpeg', fine: true });
    const ref = await k.file(640, 360);
    const t0 = performance.now();
    k.choose('dSrc', [big]);
    k.drop('dRef', [ref]);
    await k.idle();
    const s = await k.state();
    const cv = document.getElementById('cvB');
    const { SRC, pixels } = await k.intake;
    return {
      ms: performance.now() - t0, src: s.src, refs: s.refSizes, stats: [s.refStats, s.srcStats, s.curve],
      preview: [cv.width, cv.height], read: window.compareWithDrawing(SRC, pixels),
    };
  });
  assert.deepEqual(result.src, [12800, 8000]);
  assert.deepEqual(result.refs, [[640, 360]]);
  assert.deepEqual(result.stats, [true, true, true]);
  assert.deepEqual(result.preview, [1280, 800]);
  assert.deepEqual(result.read.map((r) => r.size), [[360, 225], [1280, 800]]);
  // A copy resampled at low quality is about 22 levels off on this pattern; the best
  // resampling about 5. Drawing the picture itself would be 0 but is not what this size gets.
  for (const r of result.read) assert.ok(r.mean > 0 && r.mean < 8, `bound ${r.max}: mean difference ${r.mean.toFixed(2)}`);
  // The page still answers: a profile change analyses the large pictures again.
  await page.selectOption('#prof', 'vlog');
  assert.equal(await page.$eval('#dSrc .tag', (t) => t.textContent), 'Dein Standbild · VLog');
  assert.equal(page.errors.length, 0);
  console.log(`large picture taken, analysed and rendered in ${Math.round(result.ms)} ms`);
  await page.close();
});
