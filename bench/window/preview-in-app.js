// Preview and export figures in the app's own web view, beside headless Chromium in the same run:
//   node bench/window/preview-in-app.js     (needs build/shell/nimbra-lut-generator-webdriver)
// The app's automation build runs on a private Xvfb screen with openbox, driven through WebKit's
// WebDriver; both engines run the same in-page measurements (bench/page/page-measures.js):
//   preview   slider input to drawn after side, for a 1280 × 720 still with references and a
//             1280 × 720 reference alone under a log profile (the demo scene and a colour ramp)
//   export    65 points, click on the download button to the browser's download event
//             (Chromium) and to the whole file in the XDG download folder (app)
// each with the pool the engine's core count gives, with 2 workers and on the page thread alone,
// and what a render is made of (its work without the wait for an animation frame, the after
// side's colours on the pool and on the page thread, the drawing). Each set-up runs in a fresh
// page or window. Then the animation frames (their intervals, the wait for one), in the app
// with the download button's spark canvas running and stopped, with the CPU the app's processes
// use meanwhile, and the app's preview and export again with the sparks stopped.
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import { promisify } from 'node:util';
import { startDesktop, openApp, sleep } from '../../tests/support/desktop.js';
import { startPageSession } from '../../tests/support/lut-page.js';
import {
  CHROMIUM_SETUPS, PREVIEW_RUNS, PREVIEW_WARM_UP, EXPORT_RUNS, median, fig,
  previewCases, measurePreview, previewLine, loadExportScene, measureExportSteps, exportLines,
  clickToDownloadEvent, comparisonTable,
} from '../page/page-measures.js';
import { clickToFile } from './app-export.js';
import { frameGaps } from './frame-gaps.js';

const FRAMES = 60;
const CPU_SAMPLE_MS = 3000;
// The app's pool for each of Chromium's set-ups: the one the page started with, 2 workers, none.
const APP_POOL = [undefined, 2, 0];

// The cores the processes of the private desktop (the app, its WebKit processes, Xvfb) use on
// average over CPU_SAMPLE_MS: the processes whose environment names the desktop's runtime folder.
async function desktopCpu(desktop) {
  const marker = `XDG_RUNTIME_DIR=${desktop.dirs.runtime}\0`;
  const ticks = async () => {
    let sum = 0;
    for (const pid of (await fs.readdir('/proc')).filter((name) => /^\d+$/.test(name))) {
      const environ = await fs.readFile(`/proc/${pid}/environ`, 'utf8').catch(() => '');
      if (!environ.includes(marker)) continue;
      const stat = await fs.readFile(`/proc/${pid}/stat`, 'utf8').catch(() => '');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      sum += Number(fields[11] ?? 0) + Number(fields[12] ?? 0); // utime and stime
    }
    return sum;
  };
  const before = await ticks();
  await sleep(CPU_SAMPLE_MS);
  return (await ticks() - before) / 100 / (CPU_SAMPLE_MS / 1000); // ticks of 10 ms
}

// In the page: how long a request for an animation frame waits for it, `count` times, each
// after a pause of 20 ms (as between two slider moves).
async function frameWait(count) {
  const times = [];
  for (let i = 0; i < count; i++) {
    await new Promise((r) => setTimeout(r, 20));
    const t0 = performance.now();
    await new Promise((r) => requestAnimationFrame(r));
    times.push(performance.now() - t0);
  }
  return times;
}

// In the page: the app's pool, which WebKit sizes by its own core count, replaced by one of
// `size` workers (0: the page thread alone).
async function resizePool(size) {
  const pool = await import('/lut-generator/pool.js');
  pool.stopPool();
  if (size) pool.startPool(size);
  return pool.poolSize();
}

// In the page, with the pictures of a preview case loaded: what a render is made of, each part
// timed `runs` times. whole: slider input to drawn after side without the wait for an animation
// frame; pool: the after side's colours on the engine pool (the per-pixel path for a reference
// alone under a log profile, else the used entries of the preview lattice and the trilinear
// pass), with the picture's colours already kept in the workers; page: the same on the page
// thread; draw: the colours spread to the pixels and drawn.
async function renderParts([runs, [key, tab, low]]) {
  const e = await import('/lut-generator/engine/index.js');
  const io = await import('/lut-generator/intake.js');
  const pv = await import('/lut-generator/preview.js');
  const pool = await import('/lut-generator/pool.js');
  (await import('/lut-generator/sliders.js')).renderSliders(tab);
  const slider = document.getElementById('s_' + key);
  const img = io.pixels(io.SRC || io.REF, 1280);
  const { colours, index } = e.indexColours(img.data);
  e.sortByCell(colours, index, 33);
  const picture = pool.poolPicture(colours, 33);
  const perPixel = !io.SRC && e.P.prof !== '709';
  let out;
  const afterColours = (state) => (perPixel
    ? pool.poolMapColours(state, 'adjusted', picture) : pool.poolAfterColours(state, '709_24', picture));
  const after = new ImageData(img.width, img.height);
  const ctx = document.getElementById('cvB').getContext('2d');
  const parts = { whole: [], pool: [], page: [], draw: [] };
  const timed = async (part, fn) => {
    const t0 = performance.now();
    await fn();
    parts[part].push(performance.now() - t0);
  };
  for (let i = 0; i < runs; i++) {
    await pv.previewIdle();
    await timed('whole', () => {
      slider.value = low + (i % 2) * 10;
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      return pv.renderPreview();
    });
  }
  await pv.previewIdle();
  // The parts apart, after the renders: this picture's colours replace the preview's in the workers.
  for (let i = 0; i < runs; i++) {
    const state = e.takeSnapshot();
    pool.setRouting('pool');
    if (i === 0) await afterColours(state); // the workers take the picture's colours
    for (const route of ['pool', 'page']) {
      pool.setRouting(route);
      await timed(route, async () => { out = await afterColours(state); });
    }
    pool.setRouting('auto');
    await timed('draw', () => {
      e.spreadColours(out, index, after.data);
      ctx.putImageData(after, 0, 0);
    });
  }
  return parts;
}

// In the page: times every run of the spark canvas's drawing loop (the download button's glow)
// for `count` frames, then, with `stop`, lets the loop end. The loop asks for its next frame
// through the global requestAnimationFrame, which is wrapped here for that.
async function sparkFrames([count, stop]) {
  const raf = window.__nimbraRaf ??= window.requestAnimationFrame.bind(window);
  const times = [];
  // The loop rests while its canvas is out of view: the download button is brought into view
  // meanwhile, and the page scrolled back afterwards.
  const scrolled = window.scrollY;
  document.getElementById('dl').scrollIntoView({ block: 'center' });
  await new Promise((resolve) => {
    window.requestAnimationFrame = (cb) => raf(cb.name !== 'loop' ? cb : (t) => {
      const t0 = performance.now();
      cb(t);
      times.push(performance.now() - t0);
      if (times.length === count) resolve();
    });
  });
  if (stop) window.requestAnimationFrame = (cb) => (cb.name === 'loop' ? 0 : raf(cb));
  else window.requestAnimationFrame = raf;
  window.scrollTo(0, scrolled);
  return times;
}

const gapFigures = (gaps) => {
  const sorted = [...gaps].sort((a, b) => a - b);
  return `median ${median(sorted).toFixed(1)} ms, 90 % within ${sorted[Math.floor(sorted.length * 0.9)].toFixed(1)} ms`;
};

/**
 * Runs the preview cases and the export in one page, through `evaluate`, the export's click
 * through `click`; with `parts`, also what each case's render is made of. `frames` measures
 * the animation frames between the two, with the last preview case shown and no export's burst
 * of sparks yet.
 */
async function measurePage(evaluate, click, parts, frames = async () => {}) {
  const result = { preview: [], parts: [] };
  for (const [label, [still, refs, slider]] of await previewCases(evaluate)) {
    result.preview.push([label, await evaluate(measurePreview, [still, refs, PREVIEW_RUNS, PREVIEW_WARM_UP, slider])]);
    if (parts) result.parts.push([label, await evaluate(renderParts, [PREVIEW_RUNS, slider])]);
  }
  result.frames = await frames();
  await loadExportScene(evaluate);
  result.clicks = await click();
  result.toFile = result.clicks.times;
  result.steps = await evaluate(measureExportSteps, EXPORT_RUNS);
  return result;
}

const loadAtStart = os.loadavg()[0];
const chromium = { setups: [] };
const session = await startPageSession();
try {
  chromium.title = `Chromium ${session.browser.context.browser()?.version() ?? ''}, headless`;
  for (const [k, [setup, initScript]] of CHROMIUM_SETUPS.entries()) {
    const page = await session.open(initScript);
    const evaluate = (fn, arg) => page.evaluate(fn, arg);
    const frames = async () => ({ gaps: await evaluate(frameGaps, FRAMES), wait: await evaluate(frameWait, PREVIEW_RUNS) });
    chromium.setups.push([setup, await measurePage(evaluate, () => clickToDownloadEvent(page, EXPORT_RUNS), k === 0, frames)]);
    await page.close();
  }
} finally {
  await session.close();
}

const app = { setups: [] };
const { stdout: webkitVersion } = await promisify(execFile)('pkg-config', ['--modversion', 'webkit2gtk-4.1']);
const desktop = await startDesktop();
try {
  // Each set-up in a window of its own, as each of Chromium's in a page of its own: no pictures
  // or garbage of one set-up weigh on the next. `measure(evaluate, click)` runs in the window.
  const inWindow = async (measure) => {
    const session = await openApp(desktop);
    // One case's moves can take longer than the tests' script timeout on a busy machine.
    await session.cmd('POST', '/timeouts', { script: 120_000 });
    try {
      return await measure((fn, arg) => session.execute(fn, arg),
        () => clickToFile(session, desktop.dirs.downloads, EXPORT_RUNS));
    } finally {
      await session.end();
      await sleep(1000); // the window's processes end
    }
  };
  for (const [k, [setup]] of CHROMIUM_SETUPS.entries()) {
    app.setups.push([setup, await inWindow(async (evaluate, click) => {
      app.cores ??= await evaluate(() => navigator.hardwareConcurrency);
      if (APP_POOL[k] !== undefined) await evaluate(resizePool, APP_POOL[k]);
      return measurePage(evaluate, click, k === 0, async () => ({
        gaps: await evaluate(frameGaps, FRAMES),
        wait: await evaluate(frameWait, PREVIEW_RUNS),
        cpu: await desktopCpu(desktop),
        script: await evaluate(sparkFrames, [FRAMES, false]),
      }));
    })]);
  }
  // Once more with the pool the page starts with and the spark canvas stopped from the start.
  app.withoutSparks = await inWindow(async (evaluate, click) => {
    await evaluate(sparkFrames, [1, true]);
    return measurePage(evaluate, click, false, async () => ({
      gaps: await evaluate(frameGaps, FRAMES),
      wait: await evaluate(frameWait, PREVIEW_RUNS),
      cpu: await desktopCpu(desktop),
    }));
  });
} finally {
  await desktop.close();
}
app.title = `the app's web view, WebKitGTK ${webkitVersion.trim()}, Xvfb 1920 × 1080 with openbox `
  + `(navigator.hardwareConcurrency ${app.cores})`;

console.log(`${os.cpus().length} cores; load average ${loadAtStart.toFixed(1)} at the start, ${os.loadavg()[0].toFixed(1)} at the end`);

const previewFigures = (preview) => preview.forEach(([label, figures]) => console.log(previewLine(label, figures)));
const exportFigures = (clickLabel, { toFile, steps, clicks }) => exportLines(clickLabel, toFile, steps, clicks)
  .forEach((line) => console.log(line));

for (const [engine, clickLabel] of [[chromium, 'click to download event'], [app, 'click to file on disk']]) {
  console.log(`\n== ${engine.title}`);
  console.log(`slider input to drawn after side, median and minimum of ${PREVIEW_RUNS} moves:`);
  for (const [setup, result] of engine.setups) {
    console.log(`${setup}:`);
    previewFigures(result.preview);
  }
  console.log(`  what a render is made of, with the pool (median and minimum of ${PREVIEW_RUNS}):`);
  for (const [label, parts] of engine.setups[0][1].parts) {
    console.log(`  ${label}:`);
    console.log(`    input to drawn without the frame ${fig(parts.whole)}`);
    console.log(`    after side's colours on the pool ${fig(parts.pool)}`);
    console.log(`    the same on the page thread      ${fig(parts.page)}`);
    console.log(`    spread to pixels and put         ${fig(parts.draw)}`);
  }
  console.log(`65-point export, median and minimum of ${EXPORT_RUNS} runs:`);
  for (const [setup, result] of engine.setups) {
    console.log(`${setup} (${result.steps.workers} workers):`);
    exportFigures(clickLabel, result);
  }
}

console.log('\n== animation frames and the spark canvas (the download button\'s glow)');
console.log(`intervals of ${FRAMES} animation frames in a row, and the wait for one after a pause of 20 ms,`
  + ` the last preview case shown:`);
const withSparks = app.setups[0][1].frames, withoutSparks = app.withoutSparks.frames;
for (const [label, frames] of [['Chromium', chromium.setups[0][1].frames], ['app, spark canvas running', withSparks],
  ['app, spark canvas stopped', withoutSparks]]) {
  console.log(`  ${label.padEnd(30)} intervals ${gapFigures(frames.gaps)}; wait ${fig(frames.wait)}`);
}
console.log(`  app, the spark loop's script   ${fig(withSparks.script)} per frame`);
console.log(`  CPU of the app's processes and the X server, idle: ${withSparks.cpu.toFixed(2)} cores with the sparks,`
  + ` ${withoutSparks.cpu.toFixed(2)} without`);
console.log('app with the spark canvas stopped, slider input to drawn after side:');
previewFigures(app.withoutSparks.preview);
console.log('app with the spark canvas stopped, 65-point export:');
exportFigures('click to file on disk', app.withoutSparks);

// The medians side by side: per engine each case with the pool of all cores, 2 workers and the
// page thread alone; then the app with the sparks stopped beside Chromium's pool of all cores.
const rowsOf = (setups) => setups[0][1].preview.map(([label], k) => [label, setups.map(([, r]) => r.preview[k][1].median)])
  .concat([['65-point export, click to file', setups.map(([, r]) => median(r.toFile))]])
  // From the click event in the page, as the app's figure is: without playwright's checks before it.
  .concat([['export, from the click event in page', setups.map(([, r]) => median(r.clicks.fromClick ?? r.toFile))]]);
for (const engine of [chromium, app]) {
  console.log(`\nmedians, ${engine.title}:`);
  for (const line of comparisonTable(rowsOf(engine.setups))) console.log(line);
}
console.log('\nmedians, the app with the spark canvas stopped beside Chromium (pool of all cores):');
const appRows = rowsOf([['app', app.withoutSparks]]), chromiumRows = rowsOf(chromium.setups.slice(0, 1));
for (const line of comparisonTable(appRows.map(([label, [t]], k) => [label, [t, chromiumRows[k][1][0]]]),
  ['app, sparks stopped', 'Chromium'], ['app / Chromium'])) console.log(line);
