// Export benchmark in headless Chromium: node bench/page/export-bench.js
// Prints the median time of a 65-point export from the click on the download button to the
// browser's download event, and the steps inside it: the lattice and its data lines on the engine
// pool, and the file made of them (with the page thread's lattice and text for comparison). Runs with the pool the browser's core count
// gives, with the pool limited to 2 workers, and on the page thread alone (no workers).
import { startPageSession, drawPicture } from '../../tests/support/lut-page.js';

const RUNS = 9;

const SETUPS = [
  ['pool of hardwareConcurrency workers', undefined],
  ['pool limited to 2 workers', () => Object.defineProperty(navigator, 'hardwareConcurrency', { get: () => 2 })],
  ['page thread only (no workers)', () => { delete window.Worker; }],
];

const median = (a) => [...a].sort((x, y) => x - y)[a.length >> 1];
const fig = (a) => `${median(a).toFixed(1).padStart(7)} ms  (min ${Math.min(...a).toFixed(1)})`;

const session = await startPageSession();
try {
  const version = session.browser.context.browser()?.version() ?? '';
  console.log(`65-point export, median and minimum of ${RUNS} runs, Chromium ${version}`);
  for (const [name, setUp] of SETUPS) {
    const page = await session.open(setUp);
    const [still, ref] = [
      await page.evaluate(drawPicture, [960, 540, 2]),
      await page.evaluate(drawPicture, [960, 540, 8]),
    ];
    await page.evaluate(async ([s, r]) => {
      const io = await import('/lut-generator/intake.js');
      await io.useImage('src', s);
      await io.addRefs([r]);
      await (await import('/lut-generator/preview.js')).previewIdle();
    }, [still, ref]);
    await page.selectOption('#size', '65');

    const toDownload = [];
    for (let i = 0; i < RUNS; i++) {
      const t0 = performance.now();
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#dl')]);
      toDownload.push(performance.now() - t0);
      await download.path(); // the whole file has arrived
      await download.delete();
    }
    const steps = await page.evaluate(async (runs) => {
      const e = await import('/lut-generator/engine/index.js');
      const pool = await import('/lut-generator/pool.js');
      const onPool = [], blob = [], onPage = [], text = [];
      const [input, output] = [e.IN[e.P.prof], e.OUT[e.P.out]];
      for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        const lines = await pool.poolCubeLines(e.takeSnapshot(), 65, e.P.out);
        const t1 = performance.now();
        new Blob([e.cubeHeader(65, input, output, ''), ...lines], { type: 'text/plain' });
        const t2 = performance.now();
        const lut = e.buildLUT(65, e.P.out);
        const t3 = performance.now();
        e.cubeText(lut, 65, input, output, '');
        onPool.push(t1 - t0);
        blob.push(t2 - t1);
        onPage.push(t3 - t2);
        text.push(performance.now() - t3);
      }
      return { onPool, blob, onPage, text, workers: pool.poolSize() };
    }, RUNS);
    console.log(`${name} (${steps.workers} workers):`);
    console.log(`  click to download event          ${fig(toDownload)}`);
    console.log(`    lattice and lines on the pool  ${fig(steps.onPool)}`);
    console.log(`    Blob of header and lines       ${fig(steps.blob)}`);
    console.log(`    (page thread: buildLUT(65)     ${fig(steps.onPage)})`);
    console.log(`    (page thread: cubeText         ${fig(steps.text)})`);
    await page.close();
  }
} finally {
  await session.close();
}
