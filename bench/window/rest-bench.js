// The window at rest: what the app costs while the user does nothing, beside a bare WebKitGTK
// window showing the same page, in one run:
//   NIMBRA_WEBDRIVER_APP=build/shell/nimbra-lut-generator-webdriver \
//   NIMBRA_BARE_WINDOW=build/bench/bare-window node bench/window/rest-bench.js
// (bash bench/window/run.sh rest builds both and runs it). Each program runs maximized on a private
// Xvfb 1920 × 1080 screen with openbox, driven through WebKit's WebDriver, with the demo loaded
// and previewed. For each: the cores that every process of the desktop (the program, its WebKit
// processes, openbox, the driver) and the X server use with the download button in view and
// scrolled out of view; the intervals of animation frames in view (median, 90th percentile);
// slider input to drawn after side, and how much of that is the wait for the animation frame the
// render starts in. The app runs twice: as shipped (sparks running) and with the spark loop
// stopped from the start; the second run also gives the least any animated page costs on this
// rendering path (an animation-frame loop that draws nothing; a 10 × 10 px patch drawn anew
// every frame).
import fs from 'node:fs/promises';
import os from 'node:os';
import { startDesktop, closeAll, waitFor, sleep, APP } from '../../tests/support/desktop.js';
import { Session } from '../../tests/support/webdriver.js';
import { serveRepo } from '../../tests/support/browser.js';
import { frameGaps } from './frame-gaps.js';

const BARE = process.env.NIMBRA_BARE_WINDOW;
if (!BARE) throw new Error('set NIMBRA_BARE_WINDOW (bash bench/window/run.sh rest does)');
const CPU_SAMPLE_MS = Number(process.env.NIMBRA_CPU_SAMPLE_MS || 5000);
const FRAMES = 180;
// After the page scrolls, WebKit works for a few seconds (about 1 to 4 s after the scroll, up to a
// core while anything repaints); the window is at rest once that has passed.
const SETTLE_MS = 8000;
const SLIDER_RUNS = 21; // in pieces of 3

// Per process name, the CPU ticks (10 ms) used so far by the desktop's processes (those whose
// environment names its runtime folder) and by the X server (the Xvfb started by this process).
async function desktopTicks(desktop) {
  const marker = `XDG_RUNTIME_DIR=${desktop.dirs.runtime}\0`;
  const ticks = new Map();
  for (const pid of (await fs.readdir('/proc')).filter((name) => /^\d+$/.test(name))) {
    const stat = await fs.readFile(`/proc/${pid}/stat`, 'utf8').catch(() => '');
    if (!stat) continue;
    const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const xServer = name === 'Xvfb' && Number(fields[1]) === process.pid;
    if (!xServer) {
      const environ = await fs.readFile(`/proc/${pid}/environ`, 'utf8').catch(() => '');
      if (!environ.includes(marker)) continue;
    }
    ticks.set(`${name}:${pid}`, Number(fields[11]) + Number(fields[12])); // utime + stime
  }
  return ticks;
}

/** Cores used over CPU_SAMPLE_MS: { total, by: [[process name, cores]] } busiest first. */
async function desktopCpu(desktop) {
  const before = await desktopTicks(desktop);
  const t0 = performance.now();
  await sleep(CPU_SAMPLE_MS);
  const after = await desktopTicks(desktop);
  const seconds = (performance.now() - t0) / 1000;
  const by = new Map();
  for (const [key, t] of after) {
    const name = key.slice(0, key.lastIndexOf(':'));
    by.set(name, (by.get(name) ?? 0) + (t - (before.get(key) ?? 0)) / 100 / seconds);
  }
  const total = [...by.values()].reduce((a, b) => a + b, 0);
  return { total, by: [...by].filter(([, c]) => c >= 0.005).sort((a, b) => b[1] - a[1]) };
}

// In the page: the download button scrolled to the middle of the view (true) or the page
// scrolled so that neither it nor the glow around it is in view (false). Resolves to whether the
// glow's box is in view afterwards.
function placeButton(inView) {
  const dl = document.getElementById('dl');
  if (inView) dl.scrollIntoView({ block: 'center' });
  else window.scrollTo(0, 0);
  return new Promise((resolve) => requestAnimationFrame(() => {
    const r = dl.getBoundingClientRect();
    resolve(r.bottom + 40 > 0 && r.top - 40 < innerHeight);
  }));
}

// In the page: moves the contrast-strength slider back and forth `runs` times, each after a
// pause, and times each move until its render has been drawn: [whole, frame wait], where the
// frame wait runs from the move to the animation frame its render starts in (an animation frame
// asked for just before the move runs in that frame just before the render's, after the spark
// loop's, which was asked for a frame earlier). `first` is the number of the first.
async function sliderToDrawn([runs, first]) {
  const pv = await import('/lut-generator/preview.js');
  const slider = document.getElementById('s_con');
  const times = [];
  for (let i = first; i < first + runs; i++) {
    await new Promise((r) => setTimeout(r, 20));
    const t0 = performance.now();
    let frame = t0;
    requestAnimationFrame(function frameStart() { frame = performance.now(); });
    slider.value = 60 + (i % 2) * 10;
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    await pv.previewIdle();
    times.push([performance.now() - t0, frame - t0]);
  }
  return times;
}

// In the page: the least an animated page costs on this path. `patch` false: an animation-frame
// loop that draws nothing; true: a 10 × 10 px patch of a small fixed canvas drawn anew every
// frame. Runs until floorStop() is called.
function floorStart(patch) {
  const cv = document.createElement('canvas');
  cv.width = cv.height = 10;
  cv.style.cssText = 'position:fixed;left:50%;top:50%;width:10px;height:10px;pointer-events:none';
  if (patch) document.body.appendChild(cv);
  const g = cv.getContext('2d');
  let n = 0;
  window.floorRunning = true;
  requestAnimationFrame(function tick() {
    if (!window.floorRunning) return cv.remove();
    if (patch) {
      g.clearRect(0, 0, 10, 10);
      g.fillStyle = ++n % 2 ? '#B48AF7' : '#D4B5FE';
      g.fillRect(1, 1, 8, 8);
    }
    requestAnimationFrame(tick);
  });
}

function floorStop() {
  window.floorRunning = false;
}

// In the page, before anything else: the spark loop never asks for another frame (it is the
// animation-frame callback named `loop`).
function stopSparks() {
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => (cb.name === 'loop' ? 0 : raf(cb));
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[xs.length >> 1];
const p90 = (xs) => sorted(xs)[Math.floor(xs.length * 0.9)];
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;

async function measure(desktop, binary, args, { sparks = true, floors = false } = {}) {
  const session = await Session.start(desktop.driverUrl, binary, args);
  try {
    await waitFor(() => session.execute(() => document.querySelectorAll('#sliders input').length > 0), 'the page', 30000);
    if (!sparks) await session.execute(stopSparks);
    await session.click('#demo');
    await waitFor(() => session.execute(() => document.getElementById('name').value !== ''), 'the demo', 30000);
    await session.execute(async () => (await import('/lut-generator/preview.js')).previewIdle());
    const result = {};
    for (const inView of [true, false]) {
      const seen = await session.execute(placeButton, inView);
      await sleep(SETTLE_MS);
      result[inView ? 'inView' : 'outOfView'] = { seen, cpu: await desktopCpu(desktop) };
    }
    await session.execute(placeButton, true);
    await sleep(SETTLE_MS);
    // In short pieces: each call to the page must end within the driver's script time-out.
    result.gaps = [];
    while (result.gaps.length < FRAMES) result.gaps.push(...await session.execute(frameGaps, 30));
    await session.execute(sliderToDrawn, [3, 0]); // warm-up
    result.slider = [];
    while (result.slider.length < SLIDER_RUNS) result.slider.push(...await session.execute(sliderToDrawn, [3, result.slider.length]));
    if (floors) {
      await sleep(2000);
      for (const patch of [false, true]) {
        await session.execute(floorStart, patch);
        await sleep(1000);
        result[patch ? 'patchFloor' : 'loopFloor'] = await desktopCpu(desktop);
        await session.execute(floorStop);
      }
    }
    return result;
  } finally {
    await session.end();
    await sleep(1500); // the window's processes end
  }
}

const loadAtStart = os.loadavg()[0];
const desktop = await startDesktop();
const server = await serveRepo();
const rows = [];
try {
  rows.push(['app, sparks running', await measure(desktop, APP, ['--automation'])]);
  rows.push(['app, sparks stopped', await measure(desktop, APP, ['--automation'], { sparks: false, floors: true })]);
  rows.push(['bare WebKitGTK window', await measure(desktop, BARE, ['--automation', server.url + '/index.html'])]);
} finally {
  await closeAll(server.close, desktop.close);
}

const cores = ({ cpu }) => cpu.total.toFixed(2);
const breakdown = ({ cpu }) => cpu.by.map(([name, c]) => `${name} ${c.toFixed(2)}`).join(', ');
console.log(`window at rest, Xvfb 1920 × 1080 with openbox, demo loaded; ${os.cpus().length} cores, `
  + `load average ${loadAtStart.toFixed(1)} at the start, ${os.loadavg()[0].toFixed(1)} at the end`);
console.log(`cores over ${CPU_SAMPLE_MS / 1000} s (all desktop processes and the X server); frame intervals of ${FRAMES}`
  + ` frames with the button in view; slider input to drawn after side, median (min) of ${SLIDER_RUNS}`);
console.log(['', 'cores, button in view', 'cores, out of view', 'frames median', 'frames 90 %', 'slider',
  'slider: frame wait', 'slider: after the frame'].join(' | '));
const ms = (x) => `${x.toFixed(1)} ms`;
for (const [label, r] of rows) {
  const whole = r.slider.map(([t]) => t);
  const wait = r.slider.map(([, w]) => w);
  const work = r.slider.map(([t, w]) => t - w);
  console.log([label, cores(r.inView), cores(r.outOfView), ms(median(r.gaps)), ms(p90(r.gaps)),
    `${ms(median(whole))} (min ${Math.min(...whole).toFixed(1)})`, `${ms(median(wait))} (mean ${mean(wait).toFixed(1)})`,
    `${ms(median(work))} (mean ${mean(work).toFixed(1)})`].join(' | '));
}
const stopped = rows.find(([, r]) => r.loopFloor)[1];
console.log(`the least an animated page costs here (app, button out of view): an animation-frame loop that draws nothing `
  + `${stopped.loopFloor.total.toFixed(2)} cores, a 10 × 10 px patch drawn every frame ${stopped.patchFloor.total.toFixed(2)}`);
console.log('where the time goes, in cores:');
for (const [label, r] of rows) {
  console.log(`  ${label}, in view: ${breakdown(r.inView)}`);
  console.log(`  ${label}, out of view: ${breakdown(r.outOfView)}${r.outOfView.seen ? ' (the glow stayed in view!)' : ''}`);
}
console.log(`  empty animation-frame loop: ${breakdown({ cpu: stopped.loopFloor })}`);
console.log(`  10 × 10 px patch every frame: ${breakdown({ cpu: stopped.patchFloor })}`);
