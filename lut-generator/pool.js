// The engine pool: module workers that run the engine modules on shares of a job, a lattice in
// slabs of blue planes and a picture in bands of rows. Each job carries a snapshot of the state
// it reads, so the pieces put together equal what the page thread computes, bit for bit. The
// pool is started once; where no worker starts, or one fails, the jobs run on the page thread.
import { buildLUT, applyLUT, mapPixels, withSnapshot } from './engine/index.js';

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
    w.worker.terminate();
    for (const job of w.jobs.values()) job.reject(new Error('worker stopped'));
  }
}

function send(w, message, transfer = []) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    w.jobs.set(id, { resolve, reject });
    w.worker.postMessage({ ...message, id }, transfer);
  });
}

// count items split into consecutive, nearly equal, non-empty [from, to) ranges, one per worker.
function shares(count) {
  const n = workers.length, out = [];
  for (let k = 0; k < n; k++) {
    const from = Math.floor((k * count) / n), to = Math.floor(((k + 1) * count) / n);
    if (to > from) out.push([from, to]);
  }
  return out;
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

// Sends every band of rows of the RGBA picture src (width pixels a row) as a job made by
// message(band) and writes the bands that come back into dst at their place.
function inBands(src, dst, width, message) {
  const row = width * 4;
  return Promise.all(shares(src.length / row).map(async ([from, to], k) => {
    const band = src.slice(from * row, to * row);
    dst.set(await send(workers[k], message(band), [band.buffer]), from * row);
  }));
}

/** The lattice of buildLUT(N, outId, snapshot), computed in slabs of blue planes. */
export function poolLattice(snapshot, N, outId) {
  return run(async () => {
    const slabs = await Promise.all(shares(N).map(([from, to], k) =>
      send(workers[k], { job: 'lattice', snapshot, N, outId, from, to })));
    const lut = new Float32Array(N * N * N * 3);
    let at = 0;
    for (const slab of slabs) {
      lut.set(slab, at);
      at += slab.length;
    }
    return lut;
  }, () => buildLUT(N, outId, snapshot));
}

/** applyLUT(lut, N, src, dst) in bands of rows; width is the picture's width in pixels. */
export function poolApplyLUT(lut, N, src, dst, width) {
  return run(
    () => inBands(src, dst, width, (band) => ({ job: 'apply', lut, N, src: band })),
    () => applyLUT(lut, N, src, dst),
  );
}

/** mapPixels(pathName, src, dst) for the state of snapshot, in bands of rows. */
export function poolMapPixels(snapshot, pathName, src, dst, width) {
  return run(
    () => inBands(src, dst, width, (band) => ({ job: 'map', snapshot, pathName, src: band })),
    () => withSnapshot(snapshot, () => mapPixels(pathName, src, dst)),
  );
}
