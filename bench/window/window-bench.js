// Window benchmark, run by bench/window/run.sh: the app (its automation build, driven through
// WebKit's WebDriver) against a bare WebKitGTK window showing the same page from a local HTTP
// server, in turns, on a private Xvfb screen with openbox. Prints medians (and ranges) of:
//   first paint     process start to the page's first contentful paint
//   start-up ran    process start to the end of the page's start-up (its module scripts ran:
//                   DOMContentLoaded, by when #sliders holds its inputs)
//   memory          resident memory of the window process and all its descendants (WebKit's
//                   web and network processes, the sandbox) with the demo loaded and previewed:
//                   the sum of RSS, and the sum of PSS, which counts shared pages once
//   export 65       click on the download button (65 points) to the whole file on disk, and
//                   beside it the page's own work for it (buildLUT and cubeText, timed apart)
// The process start is taken by a wrapper script that writes its pid and the time, then execs
// the program, so both programs are timed the same way.
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { startDesktop, closeAll, waitFor, sleep, APP } from '../../tests/support/desktop.js';
import { Session } from '../../tests/support/webdriver.js';
import { serveRepo } from '../../tests/support/browser.js';
import { clickToFile } from './app-export.js';

const RUNS = Number(process.argv[2] || 5);
const BARE = process.env.NIMBRA_BARE_WINDOW;
if (!BARE) throw new Error('run through bench/window/run.sh');

// A wrapper that records "pid start-ns" in $NIMBRA_BENCH_START and becomes the program.
async function wrapper(dir, name, binary) {
  const file = path.join(dir, name);
  await fs.writeFile(file, `#!/bin/sh\necho "$$ $(date +%s%N)" > "$NIMBRA_BENCH_START"\nexec '${binary}' "$@"\n`, { mode: 0o755 });
  return file;
}

async function processTree(rootPid) {
  const parents = new Map();
  for (const name of await fs.readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await fs.readFile(`/proc/${name}/stat`, 'utf8').catch(() => null);
    if (stat) parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
  }
  const tree = [rootPid];
  for (let i = 0; i < tree.length; i++) for (const [pid, ppid] of parents) if (ppid === tree[i]) tree.push(pid);
  return tree;
}

// Sums of RSS and PSS in MiB over the process and its descendants.
async function treeMemory(rootPid) {
  let rss = 0, pss = 0;
  for (const pid of await processTree(rootPid)) {
    const status = await fs.readFile(`/proc/${pid}/status`, 'utf8').catch(() => '');
    const rollup = await fs.readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    rss += Number(status.match(/VmRSS:\s+(\d+)/)?.[1] ?? 0);
    pss += Number(rollup.match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
  }
  return { rss: rss / 1024, pss: pss / 1024 };
}

const processGone = (pid) => fs.access(`/proc/${pid}`).then(() => false, () => true);

async function oneRun(desktop, startFile, binary, args) {
  await fs.rm(startFile, { force: true });
  const session = await Session.start(desktop.driverUrl, binary, args);
  try {
    await waitFor(() => session.execute(() => document.querySelectorAll('#sliders input').length > 0
      && performance.getEntriesByName('first-contentful-paint').length > 0), 'the page', 30000);
    const [pid, startNs] = (await fs.readFile(startFile, 'utf8')).trim().split(' ');
    const started = Number(BigInt(startNs) / 1000n) / 1000;
    const page = await session.execute(() => ({
      origin: performance.timeOrigin,
      paint: performance.getEntriesByName('first-contentful-paint')[0].startTime,
      ran: performance.getEntriesByType('navigation')[0].domContentLoadedEventStart,
    }));

    await session.click('#demo');
    // The demo names the look once both of its pictures are in.
    await waitFor(() => session.execute(() => document.getElementById('name').value !== ''), 'the demo', 30000);
    await waitFor(() => session.execute(async () => !(await import('/lut-generator/preview.js')).pending), 'the preview', 30000);
    await sleep(500);
    const memory = await treeMemory(Number(pid));

    const { times: [export65], work } = await clickToFile(session, desktop.dirs.downloads, 1);

    return {
      pid,
      firstPaint: page.origin + page.paint - started,
      startupRan: page.origin + page.ran - started,
      rss: memory.rss,
      pss: memory.pss,
      export65,
      lut65: work,
    };
  } finally {
    await session.end();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const work = await fs.mkdtemp(path.join(os.tmpdir(), 'nimbra-window-bench-'));
const startFile = path.join(work, 'started');
// The driver hands its environment to the programs it starts, the start file's name included.
const desktop = await startDesktop({ NIMBRA_BENCH_START: startFile });
const server = await serveRepo();
try {
  const programs = {
    app: { binary: await wrapper(work, 'app', APP), args: ['--automation'] },
    bare: { binary: await wrapper(work, 'bare', BARE), args: ['--automation', server.url + '/index.html'] },
  };
  const results = { app: [], bare: [] };
  // One unrecorded run of each first: caches of the disk and of Mesa's shaders warm up.
  for (let i = -1; i < RUNS; i++) {
    for (const [name, { binary, args }] of Object.entries(programs)) {
      const result = await oneRun(desktop, startFile, binary, args);
      await waitFor(() => processGone(result.pid), 'the program to end', 10000);
      if (i >= 0) results[name].push(result);
    }
  }

  const rows = [
    ['first paint', 'firstPaint', 'ms'],
    ['start-up ran', 'startupRan', 'ms'],
    ['memory (RSS sum)', 'rss', 'MiB'],
    ['memory (PSS sum)', 'pss', 'MiB'],
    ['export 65', 'export65', 'ms'],
    ['  of it LUT + text', 'lut65', 'ms'],
  ];
  const cell = (xs) => `${median(xs).toFixed(0)} (${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)})`;
  console.log(`window benchmark, ${RUNS} runs each, median (range)`);
  console.log(['figure', 'app', 'bare WebKitGTK window', 'app / bare'].join(' | '));
  for (const [label, key, unit] of rows) {
    const app = results.app.map((r) => r[key]), bare = results.bare.map((r) => r[key]);
    console.log([`${label} [${unit}]`, cell(app), cell(bare), (median(app) / median(bare)).toFixed(2)].join(' | '));
  }
} finally {
  await closeAll(server.close, desktop.close, () => fs.rm(work, { recursive: true, force: true }));
}
