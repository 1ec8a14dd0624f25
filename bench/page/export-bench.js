// Export benchmark in headless Chromium: node bench/page/export-bench.js
// Prints the median time of a 65-point export from the click on the download button to the
// browser's download event, and the steps inside it: the lattice and its data lines on the engine
// pool, and the file made of them (with the page thread's lattice and text for comparison).
// Runs with the pool the browser's core count gives, with the pool limited to 2 workers, and on
// the page thread alone (no workers).
import { startPageSession } from '../../tests/support/lut-page.js';
import {
  CHROMIUM_SETUPS, EXPORT_RUNS, loadExportScene, measureExportSteps, exportLines, clickToDownloadEvent,
} from './page-measures.js';

const session = await startPageSession();
try {
  const version = session.browser.context.browser()?.version() ?? '';
  console.log(`65-point export, median and minimum of ${EXPORT_RUNS} runs, Chromium ${version}`);
  for (const [name, setUp] of CHROMIUM_SETUPS) {
    const page = await session.open(setUp);
    await loadExportScene((fn, arg) => page.evaluate(fn, arg));
    const toDownload = await clickToDownloadEvent(page, EXPORT_RUNS);
    const steps = await page.evaluate(measureExportSteps, EXPORT_RUNS);
    console.log(`${name} (${steps.workers} workers):`);
    for (const line of exportLines('click to download event', toDownload, steps)) console.log(line);
    await page.close();
  }
} finally {
  await session.close();
}
