// Preview benchmark in headless Chromium: node bench/page/preview-bench.js
// Prints the median time from a slider input until the after side has been drawn with the new
// value (the render's animation frame, the work on the engine pool and the drawing), for a
// 1280 × 720 still with references and for a 1280 × 720 reference alone under a log profile,
// each as the demo scene (a photo-like picture) and as a colour ramp of many colours.
// Each case runs with the pool the browser's core count gives, with the pool limited to 2
// workers, and on the page thread alone (no workers), so the gain of the pool shows.
import { startPageSession, drawPicture } from '../../tests/support/lut-page.js';
import { DEMO_REF, DEMO_SRC } from '../../lut-generator/demo-images.js';

const RUNS = 21;
const WARM_UP = 4;

// Runs in the page: draws a picture onto a w × h canvas (scaled) and returns its PNG data URL.
function rescale([url, w, h]) {
  return new Promise((resolve) => {
    const im = new Image();
    im.onload = () => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      c.getContext('2d').drawImage(im, 0, 0, w, h);
      resolve(c.toDataURL('image/png'));
    };
    im.src = url;
  });
}

// Runs in the page: loads the pictures, then moves the contrast-strength slider back and forth
// and times each move until its render has been drawn.
async function measure([still, refs, runs, warmUp]) {
  const io = await import('/lut-generator/intake.js');
  const pv = await import('/lut-generator/preview.js');
  const pool = await import('/lut-generator/pool.js');
  await io.useImage('src', null);
  await io.useImage('ref', null);
  await io.addRefs(refs);
  if (still) await io.useImage('src', still);
  await pv.previewIdle();
  const slider = document.getElementById('s_con');
  const times = [];
  for (let i = 0; i < warmUp + runs; i++) {
    await new Promise((r) => setTimeout(r, 20)); // a pause, as between two moves of a hand
    const t0 = performance.now();
    slider.value = 60 + (i % 2) * 10;
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    await pv.previewIdle();
    if (i >= warmUp) times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  const px = io.pixels(still ? io.SRC : io.REF, 1280);
  const seen = new Uint8Array(1 << 24);
  let colours = 0;
  for (let i = 0; i < px.data.length; i += 4) {
    const k = (px.data[i] << 16) | (px.data[i + 1] << 8) | px.data[i + 2];
    if (!seen[k]) { seen[k] = 1; colours++; }
  }
  return {
    median: times[times.length >> 1], min: times[0], workers: pool.poolSize(),
    size: cvB.width + ' × ' + cvB.height, colours,
  };
}

// Page set-ups: the pool as the browser reports its cores, limited to 2, and no workers at all.
const SETUPS = [
  ['pool of hardwareConcurrency workers', undefined],
  ['pool limited to 2 workers', () => Object.defineProperty(navigator, 'hardwareConcurrency', { get: () => 2 })],
  ['page thread only (no workers)', () => { delete window.Worker; }],
];

const session = await startPageSession();
try {
  const version = session.browser.context.browser()?.version() ?? '';
  console.log(`slider input to drawn after side, median and minimum of ${RUNS} moves, Chromium ${version}`);
  for (const [name, setUp] of SETUPS) {
    const page = await session.open(setUp);
    const ramp = await page.evaluate(drawPicture, [1280, 720, 3]);
    const demoSrc = await page.evaluate(rescale, [DEMO_SRC, 1280, 720]);
    const demoRef = await page.evaluate(rescale, [DEMO_REF, 1280, 720]);
    const cases = [
      ['still + 3 references, demo scene', [demoSrc, [demoRef, demoRef, demoRef]]],
      ['still + 3 references, colour ramp', [ramp, [demoRef, demoRef, demoRef]]],
      ['reference only (sg3c), colour ramp', [null, [ramp]]],
      ['reference only (sg3c), demo scene', [null, [demoRef]]],
    ];
    console.log(name + ':');
    for (const [label, [still, refs]] of cases) {
      const r = await page.evaluate(measure, [still, refs, RUNS, WARM_UP]);
      console.log(`  ${label.padEnd(36)} ${r.median.toFixed(1).padStart(6)} ms  (min ${r.min.toFixed(1)})`
        + `  ${r.size}, ${r.colours} colours, ${r.workers} workers`);
    }
    await page.close();
  }
} finally {
  await session.close();
}
