// A very large picture (12000 × 8000) as still: analysis and preview read it at their bounded
// sizes, and the page stays alive. (References go through the same loadImg and pixels.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageSession } from '../support/lut-page.js';
import { installIntakeKit } from '../support/intake-kit.js';

let session;
before(async () => { session = await startPageSession(); });
after(async () => { await session?.close(); });

test('a 12000 × 8000 still is taken, analysed with a reference and shown at 1280 × 853', async () => {
  const page = await session.open();
  await installIntakeKit(page);
  const result = await page.evaluate(async () => {
    const k = window.kit;
    const big = await k.file(12000, 8000, { name: 'huge.jpg', type: 'image/jpeg', encode: 'image/jpeg' });
    const ref = await k.file(640, 360);
    const t0 = performance.now();
    k.choose('dSrc', [big]);
    k.drop('dRef', [ref]);
    await k.idle();
    const s = await k.state();
    const cv = document.getElementById('cvB');
    const { SRC, pixels } = await k.intake;
    const analysed = pixels(SRC, 360);
    return {
      ms: performance.now() - t0, src: s.src, refs: s.refSizes, stats: [s.refStats, s.srcStats, s.curve],
      preview: [cv.width, cv.height], analysed: [analysed.width, analysed.height],
    };
  });
  assert.deepEqual(result.src, [12000, 8000]);
  assert.deepEqual(result.refs, [[640, 360]]);
  assert.deepEqual(result.stats, [true, true, true]);
  assert.deepEqual(result.preview, [1280, 853]);
  assert.deepEqual(result.analysed, [360, 240]);
  // The page still answers: a profile change analyses the large pictures again.
  await page.selectOption('#prof', 'vlog');
  assert.equal(await page.$eval('#dSrc .tag', (t) => t.textContent), 'Dein Standbild · VLog');
  assert.equal(page.errors.length, 0);
  console.log(`large picture taken, analysed and rendered in ${Math.round(result.ms)} ms`);
  await page.close();
});
