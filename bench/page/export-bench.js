// Export benchmark in headless Chromium: node bench/page/export-bench.js
// Prints the median time of a 65-point export from the click on the download button to the
// browser's download event, from playwright's click and from the click event in the page, with
// the page's own part (the click event to the hand-over of the file) and the steps inside it: the
// lattice and its data lines on the engine pool, and the file made of them (with the page
// thread's lattice and text for comparison). Each click comes once the page's last hand-over is
// far enough past that the file is not held back for the gap between two hand-overs.
// Runs with the pool the browser's core count gives, with the pool limited to 2 workers, and on
// the page thread alone (no workers), in three pages open side by side whose clicks take turns,
// so that the three share the machine's load of the moment; a table of the medians with each
// pool's ratio to the page thread ends the output.
import { startPageSession } from '../../tests/support/lut-page.js';
import {
  CHROMIUM_SETUPS, EXPORT_RUNS, loadExportScene, measureExportSteps, exportLines, clickToDownloadEvent,
  comparisonTable, median,
} from './page-measures.js';

const session = await startPageSession();
try {
  const version = session.browser.context.browser()?.version() ?? '';
  console.log(`65-point export, median and minimum of ${EXPORT_RUNS} runs, Chromium ${version}`);
  const pages = [];
  for (const [, setUp] of CHROMIUM_SETUPS) {
    const page = await session.open(setUp);
    await loadExportScene((fn, arg) => page.evaluate(fn, arg));
    pages.push(page);
  }
  const clicks = pages.map(() => ({ times: [], fromClick: [], inPage: [], toClick: [] }));
  for (let i = 0; i < EXPORT_RUNS; i++) {
    for (const [k, page] of pages.entries()) {
      const one = await clickToDownloadEvent(page, 1);
      for (const key in one) clicks[k][key].push(...one[key]);
    }
  }
  for (const [k, page] of pages.entries()) {
    const steps = await page.evaluate(measureExportSteps, EXPORT_RUNS);
    console.log(`${CHROMIUM_SETUPS[k][0]} (${steps.workers} workers):`);
    const lines = exportLines('click to download event', clicks[k].times, steps, clicks[k]);
    for (const line of lines) console.log(line);
  }
  console.log('\nmedians, 65-point export:');
  for (const line of comparisonTable([
    ['click to download event', clicks.map((c) => median(c.times))],
    ['click event to download event', clicks.map((c) => median(c.fromClick))],
    ['click event to hand-over (in the page)', clicks.map((c) => median(c.inPage))],
  ])) console.log(line);
  for (const page of pages) await page.close();
} finally {
  await session.close();
}
