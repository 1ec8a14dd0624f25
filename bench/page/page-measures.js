// The measurements of the page benchmarks, shared by the runs in headless Chromium
// (bench/page/preview-bench.js, bench/page/export-bench.js) and in the app's own web view
// (bench/window/preview-in-app.js), so every engine runs the very same measurement.
// The functions marked "in the page" are handed to the page as their source text: they use
// nothing of this module's scope and load the page's modules by their absolute addresses.
// `evaluate(fn, arg)` below stands for running fn(arg) in the page and resolving to its result.
import { drawPicture } from '../../tests/support/lut-page.js';
import { DEMO_REF, DEMO_SRC } from '../../lut-generator/demo-images.js';

export const PREVIEW_RUNS = 21;
export const PREVIEW_WARM_UP = 4;
export const EXPORT_RUNS = 9;

/**
 * Chromium's page set-ups, as init scripts run before the page's own: the pool as the browser
 * reports its cores, limited to 2 workers, and no workers at all.
 */
export const CHROMIUM_SETUPS = [
  ['pool of hardwareConcurrency workers', undefined],
  ['pool limited to 2 workers', () => Object.defineProperty(navigator, 'hardwareConcurrency', { get: () => 2 })],
  ['page thread only (no workers)', () => { delete window.Worker; }],
];

/** The columns of the comparison table, one per set-up of CHROMIUM_SETUPS. */
export const SETUP_COLUMNS = ['pool, all cores', 'pool, 2 workers', 'page thread'];

/**
 * The lines of a table of medians: one row per case, [label, [ms per column]] (the last column
 * the reference, by default the page thread), and each other column's ratio to the reference.
 */
export function comparisonTable(rows, columns = SETUP_COLUMNS, ratios = ['all cores / page', '2 workers / page']) {
  const cell = (text) => String(text).padStart(19);
  const lines = [''.padEnd(38) + [...columns, ...ratios].map(cell).join('')];
  for (const [label, times] of rows) {
    const ref = times[times.length - 1];
    lines.push(label.padEnd(38) + times.map((t) => cell(t.toFixed(1) + ' ms')).join('')
      + times.slice(0, -1).map((t) => cell((t / ref).toFixed(2))).join(''));
  }
  return lines;
}

export const median = (a) => [...a].sort((x, y) => x - y)[a.length >> 1];
/** "median ms  (min …)" of a list of times. */
export const fig = (a) => `${median(a).toFixed(1).padStart(7)} ms  (min ${Math.min(...a).toFixed(1)})`;

// In the page: draws a picture onto a w × h canvas (scaled) and resolves to its PNG data URL.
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

// The sliders moved: the look's contrast strength, and saturation, which the reference alone
// under a log profile reads (its per-pixel path runs without the look). [key, tab, lower value]
const CONTRAST_STRENGTH = ['con', 'look', 60];
const SATURATION = ['sat', 'farbe', 10];

/**
 * The preview cases, [label, [still or null, references, slider]], with their 1280 × 720
 * pictures made in the page: the demo scene (a photo-like picture) and a colour ramp of several
 * hundred thousand colours, as a still with references and as a reference alone under a log
 * profile, the latter with each slider (the look's leaves its colours as they are).
 */
export async function previewCases(evaluate) {
  const ramp = await evaluate(drawPicture, [1280, 720, 3]);
  const demoSrc = await evaluate(rescale, [DEMO_SRC, 1280, 720]);
  const demoRef = await evaluate(rescale, [DEMO_REF, 1280, 720]);
  return [
    ['still + 3 references, demo scene', [demoSrc, [demoRef, demoRef, demoRef], CONTRAST_STRENGTH]],
    ['still + 3 references, colour ramp', [ramp, [demoRef, demoRef, demoRef], CONTRAST_STRENGTH]],
    ['reference only (sg3c), colour ramp', [null, [ramp], CONTRAST_STRENGTH]],
    ['reference only (sg3c), demo scene', [null, [demoRef], CONTRAST_STRENGTH]],
    ['ref. only (sg3c), ramp, saturation', [null, [ramp], SATURATION]],
    ['ref. only (sg3c), demo, saturation', [null, [demoRef], SATURATION]],
  ];
}

/**
 * In the page: loads the pictures, then moves the slider [key, tab, lower value] back and forth and
 * times each move until its render has been drawn (the render's animation frame, the work on
 * the engine pool and the drawing). Resolves to the median and minimum of the timed moves.
 */
export async function measurePreview([still, refs, runs, warmUp, [key, tab, low] = ['con', 'look', 60]]) {
  const io = await import('/lut-generator/intake.js');
  const pv = await import('/lut-generator/preview.js');
  const pool = await import('/lut-generator/pool.js');
  await io.useImage('src', null);
  await io.useImage('ref', null);
  await io.addRefs(refs);
  if (still) await io.useImage('src', still);
  (await import('/lut-generator/sliders.js')).renderSliders(tab);
  await pv.previewIdle();
  const slider = document.getElementById('s_' + key);
  const times = [];
  const jobs = { pool: 0, page: 0 };
  for (let i = 0; i < warmUp + runs; i++) {
    if (i === warmUp) Object.assign(jobs, pool.jobsRun);
    await new Promise((r) => setTimeout(r, 20)); // a pause, as between two moves of a hand
    const t0 = performance.now();
    slider.value = low + (i % 2) * 10;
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
  const shown = document.getElementById('cvB');
  return {
    median: times[times.length >> 1], min: times[0], workers: pool.poolSize(),
    // (an older pool without these counts gives NaN)
    onPool: pool.jobsRun?.pool - jobs.pool, onPage: pool.jobsRun?.page - jobs.page,
    size: shown.width + ' × ' + shown.height, colours,
  };
}

/** One line of a preview case's figures. */
export const previewLine = (label, r) => `  ${label.padEnd(36)} ${r.median.toFixed(1).padStart(6)} ms`
  + `  (min ${r.min.toFixed(1)})  ${r.size}, ${r.colours} colours, ${r.workers} workers`
  + (r.onPool === undefined ? '' : `; jobs on the pool ${r.onPool}, on the page thread ${r.onPage}`);

/** Loads the export's scene: a 960 × 540 still and one reference (two colour ramps), previewed. */
export async function loadExportScene(evaluate) {
  const still = await evaluate(drawPicture, [960, 540, 2]);
  const ref = await evaluate(drawPicture, [960, 540, 8]);
  await evaluate(async ([s, r]) => {
    const io = await import('/lut-generator/intake.js');
    await io.useImage('src', s);
    await io.addRefs([r]);
    await (await import('/lut-generator/preview.js')).previewIdle();
  }, [still, ref]);
}

/**
 * In the page: notes from now on when the download button is clicked and when its file is handed
 * to the browser (the click on the temporary download link), and waits until the last hand-over
 * is the export's gap between two hand-overs past: a click that came sooner would be held back
 * for the rest of the gap, and the figure would measure the gap, not one user's export.
 */
export async function readyToExport() {
  const { HAND_OVER_GAP_MS } = await import('/lut-generator/export.js');
  const now = () => performance.timeOrigin + performance.now();
  if (!window.exportTimes) {
    window.exportTimes = {};
    window.addEventListener('click', (e) => {
      if (e.target.id === 'dl') exportTimes.clicked = now();
      else if (e.target.matches('a[download]')) exportTimes.handedOver = now();
    }, { capture: true });
  }
  const wait = (exportTimes.handedOver ?? -Infinity) + HAND_OVER_GAP_MS + 50 - now();
  if (wait > 0) await new Promise((r) => setTimeout(r, wait));
}

/**
 * Chromium (a playwright page): sets 65 points and clicks the download button `runs` times, each
 * once the page is ready for it (see readyToExport). Resolves to { times, fromClick, inPage,
 * toClick }: the times from each call of playwright's click to its download event, and from the
 * click event in the page to the download event (the page's and the browser's time, on the
 * machine's clock); the page's own, from the click event to the hand-over of the file; and
 * playwright's part before the click event reaches the page (its checks that the button can be
 * clicked), which a user's click does not have.
 */
export async function clickToDownloadEvent(page, runs) {
  await page.selectOption('#size', '65');
  const now = () => performance.timeOrigin + performance.now();
  const times = [], fromClick = [], inPage = [], toClick = [];
  for (let i = 0; i < runs; i++) {
    await page.evaluate(readyToExport);
    const t0 = now();
    const [[download, arrived]] = await Promise.all([
      page.waitForEvent('download').then((d) => [d, now()]),
      page.click('#dl'),
    ]);
    times.push(arrived - t0);
    const { clicked, handedOver } = await page.evaluate(() => exportTimes);
    fromClick.push(arrived - clicked);
    inPage.push(handedOver - clicked);
    toClick.push(clicked - t0);
    await download.path(); // the whole file has arrived
    await download.delete();
  }
  return { times, fromClick, inPage, toClick };
}

/**
 * In the page: the steps of a 65-point export, each timed `runs` times: the lattice and its data
 * lines on the engine pool, the file (a Blob) of header and lines, and for comparison the page
 * thread's buildLUT and cubeText.
 */
export async function measureExportSteps(runs) {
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
}

/**
 * The lines of an export's figures: `toFile` the click to the whole file, `steps` its parts; with
 * `clicks` (see clickToDownloadEvent, clickToFile) also those of its figures it holds. The
 * exports' times are also listed in click order: the first exports in a fresh page run while the
 * workers' script engine is still optimising the engine's code, and take several times as long.
 */
export function exportLines(clickLabel, toFile, steps, { toClick, fromClick, inPage } = {}) {
  return [
    `  ${clickLabel.padEnd(32)} ${fig(toFile)}`,
    `    in click order                 ${toFile.map((t) => t.toFixed(0)).join(' ')} ms`,
    ...(toClick ? [`    driver's click to click event  ${fig(toClick)}`] : []),
    ...(fromClick ? [`    click event to download event  ${fig(fromClick)}`] : []),
    ...(inPage ? [`    click event to hand-over       ${fig(inPage)}`] : []),
    `    lattice and lines on the pool  ${fig(steps.onPool)}`,
    `    the file of header and lines   ${fig(steps.blob)}`,
    `    (page thread: buildLUT(65)     ${fig(steps.onPage)})`,
    `    (page thread: cubeText         ${fig(steps.text)})`,
  ];
}
