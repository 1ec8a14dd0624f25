// Export benchmark in headless Chromium: node bench/page/export-bench.js
// Prints the median time of a 65-point export from the click on the download button to the
// browser's download event, and how long the page itself is busy inside the click handler.
import { startPageSession, drawPicture } from '../../tests/support/lut-page.js';

const RUNS = 7;

const session = await startPageSession();
try {
  const page = await session.open();
  const [still, ref] = [
    await page.evaluate(drawPicture, [960, 540, 2]),
    await page.evaluate(drawPicture, [960, 540, 8]),
  ];
  await page.evaluate(async ([s, r]) => {
    const io = await import('/lut-generator/intake.js');
    await io.useImage('src', s);
    await io.addRefs([r]);
  }, [still, ref]);
  await page.selectOption('#size', '65');

  const toDownload = [], inHandler = [];
  for (let i = 0; i < RUNS; i++) {
    const t0 = performance.now();
    const [download, busy] = await Promise.all([
      page.waitForEvent('download'),
      page.evaluate(() => {
        const t = performance.now();
        document.getElementById('dl').click();
        return performance.now() - t;
      }),
    ]);
    toDownload.push(performance.now() - t0);
    inHandler.push(busy);
    await download.path(); // the whole file has arrived
    await download.delete();
  }
  // The two steps inside the handler, timed on their own.
  const steps = await page.evaluate(async (runs) => {
    const e = await import('/lut-generator/engine/index.js');
    const lattice = [], text = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      const lut = e.buildLUT(65, e.P.out);
      const t1 = performance.now();
      e.cubeText(lut, 65, e.IN[e.P.prof], e.OUT[e.P.out], '');
      lattice.push(t1 - t0);
      text.push(performance.now() - t1);
    }
    return { lattice, text };
  }, RUNS);
  const median = (a) => [...a].sort((x, y) => x - y)[a.length >> 1];
  const fig = (a) => `${median(a).toFixed(1).padStart(7)} ms  (min ${Math.min(...a).toFixed(1)})`;
  console.log(`65-point export, median and minimum of ${RUNS} runs`);
  console.log(`  click to download event          ${fig(toDownload)}`);
  console.log(`  page busy in the click handler   ${fig(inHandler)}`);
  console.log(`    of which buildLUT(65)          ${fig(steps.lattice)}`);
  console.log(`    of which cubeText              ${fig(steps.text)}`);
  console.log(`  file: ${await page.textContent('#msg')}`);
  await page.close();
} finally {
  await session.close();
}
