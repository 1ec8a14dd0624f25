// Preview benchmark in headless Chromium: node bench/page/preview-bench.js
// Prints the median time from a slider input until the after side has been drawn with the new
// value (the render's animation frame, the work on the engine pool and the drawing), for a
// 1280 × 720 still with references and for a 1280 × 720 reference alone under a log profile,
// each as the demo scene (a photo-like picture) and as a colour ramp of many colours.
// Each case runs with the pool the browser's core count gives, with the pool limited to 2
// workers, and on the page thread alone (no workers), so the gain of the pool shows.
import { startPageSession } from '../../tests/support/lut-page.js';
import {
  CHROMIUM_SETUPS, PREVIEW_RUNS, PREVIEW_WARM_UP, previewCases, measurePreview, previewLine,
} from './page-measures.js';

const session = await startPageSession();
try {
  const version = session.browser.context.browser()?.version() ?? '';
  console.log(`slider input to drawn after side, median and minimum of ${PREVIEW_RUNS} moves, Chromium ${version}`);
  for (const [name, setUp] of CHROMIUM_SETUPS) {
    const page = await session.open(setUp);
    console.log(name + ':');
    for (const [label, [still, refs]] of await previewCases((fn, arg) => page.evaluate(fn, arg))) {
      console.log(previewLine(label, await page.evaluate(measurePreview, [still, refs, PREVIEW_RUNS, PREVIEW_WARM_UP])));
    }
    await page.close();
  }
} finally {
  await session.close();
}
