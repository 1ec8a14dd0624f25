// Preview benchmark in headless Chromium: node bench/page/preview-bench.js
// Prints the median time from a slider input until the after side has been drawn with the new
// value (the render's animation frame, the work on the engine pool and the drawing), for a
// 1280 × 720 still with references and for a 1280 × 720 reference alone under a log profile,
// each as the demo scene (a photo-like picture) and as a colour ramp of many colours.
// Each case runs with the pool the browser's core count gives, with the pool limited to 2
// workers, and on the page thread alone (no workers), one after the other in three pages open
// side by side, so that the three figures of a case share the machine's load of the moment;
// a table of the medians with each pool's ratio to the page thread ends the output.
import { startPageSession } from '../../tests/support/lut-page.js';
import {
  CHROMIUM_SETUPS, PREVIEW_RUNS, PREVIEW_WARM_UP, previewCases, measurePreview, previewLine, comparisonTable,
} from './page-measures.js';

const session = await startPageSession();
try {
  const version = session.browser.context.browser()?.version() ?? '';
  console.log(`slider input to drawn after side, median and minimum of ${PREVIEW_RUNS} moves, Chromium ${version}`);
  const pages = [];
  for (const [, setUp] of CHROMIUM_SETUPS) pages.push(await session.open(setUp));
  const rows = [];
  for (const [label, [still, refs, slider]] of await previewCases((fn, arg) => pages[0].evaluate(fn, arg))) {
    const times = [];
    for (const [k, page] of pages.entries()) {
      const r = await page.evaluate(measurePreview, [still, refs, PREVIEW_RUNS, PREVIEW_WARM_UP, slider]);
      console.log(previewLine(label, r) + ` (${CHROMIUM_SETUPS[k][0]})`);
      times.push(r.median);
    }
    rows.push([label, times]);
  }
  console.log('\nmedians, slider input to drawn after side:');
  for (const line of comparisonTable(rows)) console.log(line);
  for (const page of pages) await page.close();
} finally {
  await session.close();
}
