// The engine pool: module workers that run the engine modules on pieces of a job. A worker keeps
// what does not change from one piece to the next: the lattice entries the shown picture's
// colours read (sent once per picture, under a version number), the state the pipeline reads
// (sent only when it differs from the one the worker holds) and a job's lattice (sent once per
// job to each worker that applies it). A piece's message then carries its bounds or its colours,
// and its result comes back in a transferred buffer. While it waits, the page thread takes
// pieces too.
// The pieces put together equal what the page thread computes in one go, bit for bit.
// A job runs on the pool only where that is faster: its cost on the page thread is estimated from
// its size and the measured throughput of the engine, the pool's from that cost shared among the
// workers plus the measured cost of a round trip. The pool is started once; where no worker
// starts, or one fails, every job runs on the page thread.
import { withSnapshot, latticeMask, LINE_BYTES } from './engine/index.js';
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

// Sends a message whose arrays in `transfer` move to the worker rather than being copied.
function send(w, message, transfer = []) {
  return new Promise((resolve, reject) => {
    if (w.stopped) throw new Error('worker stopped');
    const id = nextId++;
    w.jobs.set(id, { resolve, reject });
    w.worker.postMessage({ ...message, id }, transfer.map((a) => a.buffer));
  });
}

// The state a job reads, with a key that is equal for equal states: a worker that already holds
// an equal state is not sent it again. A render's jobs share one snapshot, so its key is made once.
const keys = new WeakMap(); // snapshot → key
function withKey(snapshot) {
  if (!keys.has(snapshot)) keys.set(snapshot, JSON.stringify(snapshot));
  return { snapshot, key: keys.get(snapshot) };
}

// Buffers for results and lattices, back from the workers and the page's own pieces: memory that
// has been written once costs far less to write again than fresh memory, so these go round
// instead of new ones for every piece. They come in sizes of powers of two, so that pieces of
// about the same size share them; up to SPARES_PER_SIZE per size are kept, about as many as a
// job has in flight (two pieces per worker, each with its colours and its result).
const spares = new Map(); // byte length → buffers
const SPARES_PER_SIZE = 64;

// How many pictures went to a worker so far.
let picturesSent = 0;

// A spare buffer of at least `bytes`, or a new one.
function buffer(bytes) {
  const size = 2 ** Math.ceil(Math.log2(Math.max(bytes, 1024)));
  return spares.get(size)?.pop() ?? new ArrayBuffer(size);
}

function putBack(b) {
  if (!b?.byteLength) return;
  const kept = spares.get(b.byteLength) ?? [];
  spares.set(b.byteLength, kept);
  if (kept.length < SPARES_PER_SIZE) kept.push(b);
}

// Sends a piece's message with what the worker lacks of the job's state, picture and lattice,
// and a buffer for its result where the message gives the result's size. A piece's colours and
// the lattice (sent once per job) go as copies in spare buffers, transferred; the worker sends
// the buffers back. Both are far cheaper for the page than the structured clone of a message
// that holds them, which writes them into fresh memory on both sides: the colours travel with
// each piece rather than being kept in the workers for that reason, since a picture's first
// render would otherwise clone all its colours once for every worker.
function sendWithShared(w, state, { picture, lattice }, message) {
  const transfer = [];
  const copy = (array) => {
    const own = new array.constructor(buffer(array.byteLength), 0, array.length);
    own.set(array);
    transfer.push(own);
    return own;
  };
  if (w.state !== state.key) {
    w.state = state.key;
    message.state = state.snapshot;
  }
  if (picture && w.picture !== picture.version) {
    w.picture = picture.version;
    picturesSent++;
    message.picture = { version: picture.version, mask: picture.mask };
  }
  if (lattice && w.lattice !== lattice.id) {
    w.lattice = lattice.id;
    message.lattice = copy(lattice.values);
  }
  if (message.colours) message.colours = copy(message.colours);
  if (message.bytes) {
    message.buffer = buffer(message.bytes);
    transfer.push(new Uint8Array(message.buffer));
  }
  return send(w, message, transfer);
}

// What the page thread keeps between the pieces it runs itself, as a worker does.
const pageKept = { picture: null, lattice: null, entries: null };

// Runs a piece on the page thread, for the shared state, picture and lattice; a result of a
// given size goes into a spare buffer (see putBack).
function onPage({ snapshot, picture, lattice }, message, costs) {
  pageKept.picture = picture;
  pageKept.lattice = lattice?.values ?? null;
  const resultBuffer = message.bytes ? buffer(message.bytes) : undefined;
  return withSnapshot(snapshot, () => JOBS[message.job](message, pageKept, costs, resultBuffer));
}

// Stores a piece's result with place(result, from); the buffer it came in, if the page handed
// one out, goes back.
function placeResult(place, message, result, from) {
  place(result, from);
  if (message.bytes) putBack(result.buffer);
}

// The page thread's own pieces teach the estimates what a unit costs on the page thread. The
// workers' figures do not: a worker slowed by the machine's other programs would make the page
// thread look slower, and the pool's overhead smaller, than they are.
const account = (costs) => costs.forEach(([kind, t, units]) => measured(kind, t, units));

/**
 * Runs the pieces between consecutive bounds on the workers and the page thread. Each worker has
 * two pieces in hand, so it never waits for the page between pieces, and is sent the next as soon
 * as it answers. Unless pageHelps is false, the page thread takes its share while it waits: one
 * piece once every worker has two, and one for every round of answers (one per worker), so the
 * answers never wait long for it. piece(from, to) makes a piece's message; place(result, from)
 * stores what comes back.
 */
async function inPieces(shared, bounds, piece, place, pageHelps = true) {
  const state = withKey(shared.snapshot);
  const n = bounds.length - 1;
  const pageSharePerAnswer = pageHelps ? 1 / workers.length : 0;
  let next = 0, pageShare = pageHelps ? 1 : 0;
  const pageTurn = () => {
    for (; pageShare >= 1 && next < n; pageShare--) {
      const k = next++;
      const costs = [];
      const message = piece(bounds[k], bounds[k + 1]);
      placeResult(place, message, onPage(shared, message, costs), bounds[k]);
      account(costs);
    }
  };
  const sendNext = (w) => {
    const k = next++;
    const message = piece(bounds[k], bounds[k + 1]);
    return sendWithShared(w, state, shared, message).then((reply) => [reply, k, message]);
  };
  const feed = async (w) => {
    while (next < n) {
      const [reply, k, message] = await sendNext(w);
      placeResult(place, message, reply.result, bounds[k]);
      reply.spares.forEach(putBack);
      pageShare += pageSharePerAnswer;
      // The worker's next piece goes out first, in the same turn, then the page takes its share.
      queueMicrotask(pageTurn);
    }
  };
  try {
    // The first pieces go round: two to each worker, so none waits for the page between its
    // first and second, then one to the page thread.
    const feeds = [...workers.map(feed), ...workers.map(feed)];
    pageTurn();
    await Promise.all(feeds);
  } catch (e) {
    next = n; // the page thread takes no more pieces of a failed job
    throw e;
  }
}

/**
 * Runs a job of count items: on the pool, cut into pieces of about equal estimated cost, when its
 * estimated cost makes that worth it, else (or if the pool fails, which stops it) in one piece
 * on the page thread. units(k) gives the units of items 0..k-1 (see pool-costs.js); a piece
 * should take about pieceMs (by default see pieceCount). With pageHelps false the page thread
 * takes no pieces while the workers compute.
 */
async function job(shared, count, units, piece, place, pieceMs, pageHelps = true) {
  const all = units(count);
  const helpers = workers.length + (pageHelps ? 1 : 0);
  const worthIt = routing === 'auto' ? worthThePool(all, helpers) : routing === 'pool';
  if (workers.length && worthIt) {
    try {
      const bounds = splitByCost(count, pieceCount(all, helpers, count, pieceMs), units);
      jobsRun.pool++;
      // The round trip: what the job took beyond its page-thread cost shared among the helpers.
      // A job that brought the workers a new picture paid for that once; it is not a round trip.
      const share = pageCost(all) / helpers, t0 = performance.now(), pictures = picturesSent;
      await inPieces(shared, bounds, piece, place, pageHelps);
      if (picturesSent === pictures) measured('roundTrip', performance.now() - t0 - share, 1);
      return;
    } catch {
      stopPool();
    }
  }
  jobsRun.page++;
  const costs = [];
  const message = piece(0, count);
  placeResult(place, message, onPage(shared, message, costs), 0);
  account(costs);
}

/**
 * The shown picture's distinct RGBA colours in cell order (see sortByCell) for an N-point
 * lattice, with the lattice entries they read (see latticeMask), as the workers keep them: a new
 * version for every new picture; and how many of those entries lie before each entry.
 */
let nextPicture = 1;
export function poolPicture(colours, N) {
  const mask = latticeMask(colours, N);
  const readBefore = new Uint32Array(mask.length + 1);
  for (let e = 0; e < mask.length; e++) readBefore[e + 1] = readBefore[e] + mask[e];
  return { version: nextPicture++, colours, N, mask, readBefore };
}

// The preview's pieces are short, about a millisecond: a helper slowed by the machine's other
// programs (or the page thread, busy with the page) then holds up little, since the others take
// the pieces it does not get to.
const PREVIEW_PIECE_MS = 1;
let nextLattice = 1;

// The preview lattice's values, written anew by every job (one runs at a time).
let previewValues = new Float32Array(0);

/**
 * The colours of picture through the N-point lattice of outId for the state snapshot, in two
 * rounds: the lattice entries the colours read, in runs of about equal cost, then the trilinear
 * pass over runs of colours, each helper with the whole lattice of this job. Every entry is
 * computed once, and both rounds share out evenly however the colours lie in the cube. The
 * colours are written into out (by default a new array), which is returned.
 */
export async function poolAfterColours(snapshot, outId, picture, out = new Uint8ClampedArray(picture.colours.length)) {
  const { version, colours, N, readBefore } = picture;
  if (previewValues.length !== N ** 3 * 3) previewValues = new Float32Array(N ** 3 * 3);
  const values = previewValues;
  await job({ snapshot, picture }, N ** 3, (k) => ({ entry: readBefore[k] }),
    (first, last) => ({ job: 'readEntries', version, N, outId, first, last, bytes: (last - first) * 12 }),
    (result, first) => values.set(result, first * 3), PREVIEW_PIECE_MS);
  const lattice = { id: nextLattice++, values };
  await job({ snapshot, lattice }, colours.length / 4, (k) => ({ apply: k }),
    (from, to) => ({ job: 'apply', N, colours: colours.subarray(from * 4, to * 4), bytes: (to - from) * 4 }),
    (result, from) => out.set(result, from * 4), PREVIEW_PIECE_MS);
  return out;
}

/**
 * The colours of picture through the per-pixel path pathName (see mapPixels) for snapshot,
 * written into out (by default a new array), which is returned.
 */
export async function poolMapColours(snapshot, pathName, picture, out = new Uint8ClampedArray(picture.colours.length)) {
  const { colours } = picture;
  await job({ snapshot }, colours.length / 4, (k) => ({ map: k }),
    (from, to) => ({ job: 'map', pathName, colours: colours.subarray(from * 4, to * 4), bytes: (to - from) * 4 }),
    (result, from) => out.set(result, from * 4), PREVIEW_PIECE_MS);
  return out;
}

/**
 * The lattice of buildLUT(N, outId, snapshot), computed in runs of entries; with a mask (see
 * latticeMask) only its flagged entries, the others 0.
 */
export async function poolLattice(snapshot, N, outId, mask = null) {
  const lut = new Float32Array(N * N * N * 3);
  await job({ snapshot }, N ** 3, (k) => ({ entry: k }),
    (first, last) => ({ job: 'lattice', outId, mask, N, first, last }),
    (entries, first) => lut.set(entries, first * 3));
  return lut;
}

// The export's Blobs hold stretches of the file of about this many bytes. In Chromium a Blob per
// worker's run (a quarter of a megabyte at 65 points) kept the page thread busy for longer than
// the workers took, while one Blob of the whole file at the end made the browser take all the
// bytes over after the last answer; stretches of half a megabyte measured best.
const BLOB_BYTES = 512 * 1024;

// A buffer for the file's lines, kept for the next export: memory written once costs far less to
// write again than fresh memory. An export takes it while it runs, so a second at once makes its own.
let spareLines = null;

/**
 * The .cube data lines of the lattice of buildLUT(N, outId, snapshot), as Blobs in file order.
 * Each run of entries is computed and written out by one worker, and its bytes come back as a
 * transferred buffer, which the page copies to its place in a buffer of the whole file. Each
 * stretch of about BLOB_BYTES becomes a Blob as soon as its lines are all in, while the workers
 * compute the rest, and the browser takes its bytes over meanwhile; the file made of these Blobs
 * then costs next to nothing. The page thread computes no runs itself: the Blobs and passing the
 * workers' answers on keep it busy, and a run of its own held those answers up. (A Blob made in a
 * worker costs WebKit a wait for the page thread per run, which held the answers up for longer
 * than the whole lattice took.)
 */
export async function poolCubeLines(snapshot, N, outId) {
  const count = N ** 3;
  const lines = spareLines?.length >= count * LINE_BYTES ? spareLines : new Uint8Array(count * LINE_BYTES);
  if (lines === spareLines) spareLines = null;
  const stretches = Math.ceil((count * LINE_BYTES) / BLOB_BYTES);
  const ends = Array.from({ length: stretches }, (_, s) => Math.round(((s + 1) * count) / stretches));
  const missing = ends.map((end, s) => end - (s ? ends[s - 1] : 0));
  const blobs = [];
  try {
    await job({ snapshot }, count, (k) => ({ entry: k, line: k }),
      (first, last) => ({ job: 'cube', outId, N, first, last, bytes: (last - first) * LINE_BYTES }),
      (run, first) => {
        lines.set(run, first * LINE_BYTES);
        const last = first + run.length / LINE_BYTES;
        for (let s = 0, from = 0; s < stretches && from < last; from = ends[s++]) {
          const inStretch = Math.min(last, ends[s]) - Math.max(first, from);
          // A pool that fails hands the whole file over once more: a stretch with part of its
          // lines already in then counts below zero.
          if (inStretch > 0 && (missing[s] -= inStretch) <= 0 && !blobs[s]) {
            blobs[s] = new Blob([lines.subarray(from * LINE_BYTES, ends[s] * LINE_BYTES)]);
          }
        }
      }, undefined, false);
  } finally {
    if (!(spareLines?.length >= lines.length)) spareLines = lines;
  }
  return blobs;
}
