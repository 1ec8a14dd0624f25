// The engine pool: module workers that run the engine modules on pieces of a job, a lattice in
// slabs of blue planes and pixels in consecutive runs. Each job carries a snapshot of the state
// it reads, so the pieces put together equal what the page thread computes, bit for bit. The
// pool is started once; where no worker starts, or one fails, the jobs run on the page thread.
import { buildLUT, latticePlanes, applyLUT, mapPixels, cubeLines, withSnapshot } from './engine/index.js';

const MAX_WORKERS = 8;

let workers = []; // { worker, jobs: Map of job id → { resolve, reject } }
let nextId = 1;

/** The number of running workers (0: everything runs on the page thread). */
export function poolSize() {
  return workers.length;
}

/** Starts one worker per core the browser reports, 1 to 8. */
export function startPool(size = Math.min(MAX_WORKERS, Math.max(1, navigator.hardwareConcurrency || 1))) {
  try {
    for (let i = 0; i < size; i++) {
      const worker = new Worker(new URL('./pool-worker.js', import.meta.url), { type: 'module' });
      const w = { worker, jobs: new Map() };
      worker.onmessage = ({ data }) => {
        const job = w.jobs.get(data.id);
        w.jobs.delete(data.id);
        if ('error' in data) job.reject(new Error(data.error));
        else job.resolve(data.result);
      };
      worker.onerror = (e) => {
        e.preventDefault();
        stopPool();
      };
      worker.onmessageerror = stopPool;
      workers.push(w);
    }
  } catch {
    stopPool();
  }
}

// Ends every worker and fails their open jobs: from now on the page thread does the work.
function stopPool() {
  const all = workers;
  workers = [];
  for (const w of all) {
    w.stopped = true;
    w.worker.terminate();
    for (const job of w.jobs.values()) job.reject(new Error('worker stopped'));
  }
}

function send(w, message, transfer) {
  return new Promise((resolve, reject) => {
    if (w.stopped) throw new Error('worker stopped');
    const id = nextId++;
    w.jobs.set(id, { resolve, reject });
    w.worker.postMessage({ ...message, id }, transfer);
  });
}

// Pieces per worker for the pipeline's jobs (lattices, per-pixel paths): a worker that finishes
// early takes the next piece, so a core that other programs keep busy holds up only its own
// small share. Each worker has two pieces handed to it at a time, so it never waits for the page
// thread to send the next one. The trilinear pass costs little per piece, so the cost of
// handing pieces over outweighs the balance: it goes out in one piece per worker.
const PIECES_PER_WORKER = 4;
const LIGHT_PIECES_PER_WORKER = 1;
const IN_HAND = 2;
let nextRun = 1;

/**
 * Splits count items (planes or pixels) into pieces and hands them to the workers as they become
 * free. shared (the data every piece reads) travels to each worker once per run, with its first
 * piece; piece(from, to) gives the rest of a piece's message and the buffers it hands over;
 * place(result, from) stores what comes back.
 */
function inPieces(job, count, shared, piece, place, perWorker = PIECES_PER_WORKER) {
  const run = nextRun++;
  const n = Math.min(count, workers.length * perWorker);
  const bounds = Array.from({ length: n + 1 }, (_, k) => Math.floor((k * count) / n));
  let next = 0;
  const feed = async (w) => {
    while (next < n) {
      const k = next++;
      const [message, transfer] = piece(bounds[k], bounds[k + 1]);
      const first = w.run !== run;
      w.run = run;
      place(await send(w, { job, ...message, shared: first ? shared : undefined }, transfer), bounds[k]);
    }
  };
  return Promise.all(workers.flatMap((w) => Array.from({ length: IN_HAND }, () => feed(w))));
}

// Runs onWorkers while the pool stands; if it fails, the pool stops and onPage does the job.
async function run(onWorkers, onPage) {
  if (workers.length) {
    try {
      return await onWorkers();
    } catch {
      stopPool();
    }
  }
  return onPage();
}

// A job over RGBA pixels src (a picture's rows, or its list of colours) in consecutive runs of
// pixels, each result written into dst at its place.
function inRuns(job, shared, src, dst, perWorker) {
  return inPieces(job, src.length / 4, shared, (from, to) => {
    const part = src.slice(from * 4, to * 4);
    return [{ src: part }, [part.buffer]];
  }, (part, from) => dst.set(part, from * 4), perWorker);
}

/**
 * The lattice of buildLUT(N, outId, snapshot), computed in slabs of blue planes; with a mask
 * (see latticeMask) only its flagged entries, the others 0.
 */
export function poolLattice(snapshot, N, outId, mask = null) {
  return run(async () => {
    const lut = new Float32Array(N * N * N * 3);
    await inPieces('lattice', N, { snapshot, N, outId, mask }, (from, to) => [{ from, to }, []],
      (slab, from) => lut.set(slab, from * N * N * 3));
    return lut;
  }, () => withSnapshot(snapshot, () => latticePlanes(N, outId, 0, N, mask)));
}

/**
 * The .cube data lines of the lattice of buildLUT(N, outId, snapshot), as byte arrays in file
 * order: each slab of blue planes is computed and written out by the same worker.
 */
export function poolCubeLines(snapshot, N, outId) {
  return run(async () => {
    const slabs = [];
    await inPieces('cube', N, { snapshot, N, outId }, (from, to) => [{ from, to }, []],
      (lines, from) => slabs.push([from, lines]));
    return slabs.sort((a, b) => a[0] - b[0]).map(([, lines]) => lines);
  }, () => [cubeLines(buildLUT(N, outId, snapshot))]);
}

/** applyLUT(lut, N, src, dst) in runs of pixels. */
export function poolApplyLUT(lut, N, src, dst) {
  return run(
    () => inRuns('apply', { lut, N }, src, dst, LIGHT_PIECES_PER_WORKER),
    () => applyLUT(lut, N, src, dst),
  );
}

/** mapPixels(pathName, src, dst) for the state of snapshot, in runs of pixels. */
export function poolMapPixels(snapshot, pathName, src, dst) {
  return run(
    () => inRuns('map', { snapshot, pathName }, src, dst),
    () => withSnapshot(snapshot, () => mapPixels(pathName, src, dst)),
  );
}
