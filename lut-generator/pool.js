// The engine pool: module workers that run the engine modules on pieces of a job. A worker keeps
// what does not change from one job to the next: the shown picture's distinct colours (sent once
// per picture, under a version number) and the state the pipeline reads (sent only when it
// differs from the one the worker holds). A piece's message then carries only its bounds, and its
// result comes back as a transferred buffer. While it waits, the page thread takes pieces too.
// The pieces put together equal what the page thread computes in one go, bit for bit.
// A job runs on the pool only where that is faster: its cost on the page thread is estimated from
// its size and the measured throughput of the engine, the pool's from that cost shared among the
// workers plus the measured cost of a round trip. The pool is started once; where no worker
// starts, or one fails, every job runs on the page thread.
import { withSnapshot, entriesRead } from './engine/index.js';
import { JOBS } from './pool-jobs.js';
import { measured, pageCost, worthThePool, pieceCount, splitByCost } from './pool-costs.js';

const MAX_WORKERS = 8;

let workers = []; // { worker, jobs: Map of job id → { resolve, reject }, state, picture }
let nextId = 1;
let routing = 'auto';

/** The number of running workers (0: everything runs on the page thread). */
export function poolSize() {
  return workers.length;
}

/** Starts one worker per core the browser reports, 1 to 8. */
export function startPool(size = Math.min(MAX_WORKERS, Math.max(1, navigator.hardwareConcurrency || 1))) {
  try {
    for (let i = 0; i < size; i++) {
      const worker = new Worker(new URL('./pool-worker.js', import.meta.url), { type: 'module' });
      const w = { worker, jobs: new Map(), state: null, picture: 0 };
      worker.onmessage = ({ data }) => {
        const job = w.jobs.get(data.id);
        w.jobs.delete(data.id);
        if ('error' in data) job.reject(new Error(data.error));
        else job.resolve(data);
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

/** How many jobs ran on the pool and on the page thread alone, for tests and benchmarks. */
export const jobsRun = { pool: 0, page: 0 };

/**
 * Where jobs run: 'auto' (by their estimated cost), or always on the 'pool' or the 'page' thread.
 * The fixed choices let a test reach either path with a picture of any size.
 */
export function setRouting(how) {
  routing = how;
}

/** Ends every worker and fails their open jobs: from now on the page thread does the work. */
export function stopPool() {
  const all = workers;
  workers = [];
  for (const w of all) {
    w.stopped = true;
    w.worker.terminate();
    for (const job of w.jobs.values()) job.reject(new Error('worker stopped'));
  }
}

function send(w, message) {
  return new Promise((resolve, reject) => {
    if (w.stopped) throw new Error('worker stopped');
    const id = nextId++;
    w.jobs.set(id, { resolve, reject });
    w.worker.postMessage({ ...message, id });
  });
}

// The state a job reads, with a key that is equal for equal states: a worker that already holds
// an equal state is not sent it again.
const withKey = (snapshot) => ({ snapshot, key: JSON.stringify(snapshot) });

// A piece's message with what the worker lacks of the job's state and picture.
function withShared(w, state, picture, message) {
  if (w.state !== state.key) {
    w.state = state.key;
    message.state = state.snapshot;
  }
  if (picture && w.picture !== picture.version) {
    w.picture = picture.version;
    message.picture = { version: picture.version, colours: picture.colours };
  }
  return message;
}

// What the page thread keeps between the pieces it runs itself: a scratch lattice.
const pageKept = { picture: null, lattice: null };

// Runs a piece on the page thread, for the state snapshot.
function onPage(snapshot, picture, message, costs) {
  pageKept.picture = picture;
  return withSnapshot(snapshot, () => JOBS[message.job](message, pageKept, costs));
}

// The page thread's own pieces teach the estimates what a unit costs on the page thread. The
// workers' figures do not: a worker slowed by the machine's other programs would make the page
// thread look slower, and the pool's overhead smaller, than they are.
const account = (costs) => costs.forEach(([kind, t, units]) => measured(kind, t, units));

/**
 * Runs the pieces between consecutive bounds on the workers and the page thread. Each worker has
 * two pieces in hand, so it never waits for the page between pieces, and is sent the next as soon
 * as it answers. Unless pageHelps is false, the page thread takes its share while it waits: one
 * piece at the start and one for every round of answers (one per worker), so the answers never
 * wait long for it. piece(from, to) makes a piece's message; place(result, from) stores what
 * comes back.
 */
async function inPieces({ snapshot, picture }, bounds, piece, place, pageHelps = true) {
  const state = withKey(snapshot);
  const n = bounds.length - 1;
  const pageSharePerAnswer = pageHelps ? 1 / workers.length : 0;
  let next = 0, pageShare = pageHelps ? 1 : 0;
  const pageTurn = () => {
    for (; pageShare >= 1 && next < n; pageShare--) {
      const k = next++;
      const costs = [];
      place(onPage(snapshot, picture, piece(bounds[k], bounds[k + 1]), costs), bounds[k]);
      account(costs);
    }
  };
  const sendNext = (w) => {
    const k = next++;
    return send(w, withShared(w, state, picture, piece(bounds[k], bounds[k + 1]))).then((reply) => [reply, k]);
  };
  const feed = async (w) => {
    while (next < n) {
      const [reply, k] = await sendNext(w);
      place(reply.result, bounds[k]);
      pageShare += pageSharePerAnswer;
      // The worker's next piece goes out first, in the same turn, then the page takes its share.
      queueMicrotask(pageTurn);
    }
  };
  try {
    // The first pieces go round: one to each worker, one to the page thread, a second to each worker.
    const feeds = workers.map(feed);
    pageTurn();
    await Promise.all([...feeds, ...workers.map(feed)]);
  } catch (e) {
    next = n; // the page thread takes no more pieces of a failed job
    throw e;
  }
}

/**
 * Runs a job of count items: on the pool, cut into pieces of about equal estimated cost, when its
 * estimated cost makes that worth it, else (or if the pool fails, which stops it) in one piece
 * on the page thread. units(k) gives the units of items 0..k-1 (see pool-costs.js). With
 * pageHelps false the page thread takes no pieces while the workers compute.
 */
async function job(shared, count, units, piece, place, perHelper, pageHelps = true) {
  const all = units(count);
  const helpers = workers.length + (pageHelps ? 1 : 0);
  const worthIt = routing === 'auto' ? worthThePool(all, helpers) : routing === 'pool';
  if (workers.length && worthIt) {
    try {
      const bounds = splitByCost(count, pieceCount(all, helpers, count, perHelper), units);
      jobsRun.pool++;
      // The round trip: what the job took beyond its page-thread cost shared among the helpers.
      const share = pageCost(all) / helpers, t0 = performance.now();
      await inPieces(shared, bounds, piece, place, pageHelps);
      measured('roundTrip', performance.now() - t0 - share, 1);
      return;
    } catch {
      stopPool();
    }
  }
  jobsRun.page++;
  const costs = [];
  place(onPage(shared.snapshot, shared.picture, piece(0, count), costs), 0);
  account(costs);
}

/**
 * The shown picture's distinct RGBA colours in cell order (see sortByCell) for an N-point
 * lattice, as the workers keep it: a new version for every new picture.
 */
let nextPicture = 1;
export function poolPicture(colours, N) {
  return { version: nextPicture++, colours, N, firstReads: entriesRead(colours, N) };
}

// Two pieces of colours whose cells touch both compute the lattice entries between them: the
// finer the cut, the more entries are computed twice (a slab of one layer of cells needs two
// planes of entries). One piece per helper keeps that share small.
const AFTER_PIECES_PER_HELPER = 1;

/**
 * The colours of picture through the N-point lattice of outId for the state snapshot: each piece
 * of colours computes the lattice entries it reads and applies them, so no lattice travels.
 */
export async function poolAfterColours(snapshot, outId, picture) {
  const { version, colours, N, firstReads } = picture;
  const out = new Uint8ClampedArray(colours.length);
  await job({ snapshot, picture }, colours.length / 4, (k) => ({ entry: firstReads[k], apply: k }),
    (from, to) => ({ job: 'after', version, N, outId, from, to }),
    (result, from) => out.set(result, from * 4), AFTER_PIECES_PER_HELPER);
  return out;
}

/** The colours of picture through the per-pixel path pathName (see mapPixels) for snapshot. */
export async function poolMapColours(snapshot, pathName, picture) {
  const { version, colours } = picture;
  const out = new Uint8ClampedArray(colours.length);
  await job({ snapshot, picture }, colours.length / 4, (k) => ({ map: k }),
    (from, to) => ({ job: 'map', version, pathName, from, to }),
    (result, from) => out.set(result, from * 4));
  return out;
}

// A lattice job over runs of entries: their results, each as keep(result) makes it on arrival, in
// lattice order. pageHelps as for job.
async function entryRuns(message, snapshot, N, units, { keep = (result) => result, pageHelps = true } = {}) {
  const runs = [];
  await job({ snapshot, picture: null }, N ** 3, units,
    (first, last) => ({ ...message, N, first, last }),
    (result, first) => runs.push([first, keep(result)]), undefined, pageHelps);
  return runs.sort((a, b) => a[0] - b[0]).map(([, r]) => r);
}

/**
 * The lattice of buildLUT(N, outId, snapshot), computed in runs of entries; with a mask (see
 * latticeMask) only its flagged entries, the others 0.
 */
export async function poolLattice(snapshot, N, outId, mask = null) {
  const lut = new Float32Array(N * N * N * 3);
  let at = 0;
  for (const part of await entryRuns({ job: 'lattice', outId, mask }, snapshot, N, (k) => ({ entry: k }))) {
    lut.set(part, at);
    at += part.length;
  }
  return lut;
}

/**
 * The .cube data lines of the lattice of buildLUT(N, outId, snapshot), as Blobs in file order.
 * Each run of entries is computed and written out by one worker, and its bytes come back as a
 * transferred buffer; the page makes the run's Blob as it arrives, while the workers compute the
 * others, and the browser takes the bytes over meanwhile. The file made of these Blobs then costs
 * next to nothing, where one Blob of all the bytes at the end took about as long again as the
 * lattice on the pool. The page thread computes no runs itself: its Blobs and passing the
 * workers' answers on keep it busy, and a run of its own held those answers up. (A Blob made in
 * a worker costs the web view a hand-over through the page thread per run, which held the
 * answers up for longer than the whole lattice took.)
 */
export function poolCubeLines(snapshot, N, outId) {
  return entryRuns({ job: 'cube', outId }, snapshot, N, (k) => ({ entry: k, line: k }),
    { keep: (bytes) => new Blob([bytes]), pageHelps: false });
}
