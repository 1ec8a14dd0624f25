// What a job of the engine pool costs, estimated from its size and the measured throughput.
// A job's size counts its units: lattice entries (`entry`), colours through the trilinear pass
// (`apply`) or a per-pixel path (`map`), and .cube data lines (`line`). Every piece the page
// thread runs reports how long its parts took for how many units, and every job on the pool how
// much longer it took than its page-thread cost shared among the helpers (messages, waiting for
// the last piece, workers slowed by other programs): its round trip.

// Milliseconds per unit: running sums in which older measurements count less and less, so the
// figures follow the machine's load. A measurement counts by its units: a tiny job, whose time is
// mostly start-up (or an unoptimised first run), moves the figures little. The starting figures,
// of the order of one desktop core, count as much as a job of START_UNITS; they give way to the
// page's own measurements within its first few jobs.
const KEEP = 0.7;
const START_UNITS = 10_000;
const start = (msPerUnit) => ({ ms: msPerUnit * START_UNITS, units: START_UNITS });
const rates = {
  entry: start(0.0015),
  apply: start(0.00005),
  map: start(0.0004),
  line: start(0.0001),
};

// What the pool's last round trips added to the work: their median counts, so that one trip
// slowed by the machine's other programs (or by a worker's first, unoptimised run) does not keep
// later jobs from the pool.
const TRIPS_KEPT = 5;
const trips = [1];

/** Records that units of kind took ms milliseconds; kind 'roundTrip': one round trip's cost. */
export function measured(kind, ms, units) {
  if (kind === 'roundTrip') {
    trips.push(Math.max(0, ms));
    if (trips.length > TRIPS_KEPT) trips.shift();
    return;
  }
  if (!(units > 0)) return;
  const r = rates[kind];
  r.ms = r.ms * KEEP + Math.max(0, ms);
  r.units = r.units * KEEP + units;
}

const perUnit = (kind) => rates[kind].ms / rates[kind].units;

/** The estimated milliseconds of a job of the given units on the page thread. */
export function pageCost(units) {
  let ms = 0;
  for (const kind in units) ms += units[kind] * perUnit(kind);
  return ms;
}

/** The estimated milliseconds of the same job shared among `workers` workers. */
export function poolCost(units, workers) {
  return roundTrip() + pageCost(units) / workers;
}

function roundTrip() {
  const sorted = [...trips].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

// One in this many jobs that the estimates keep on the page thread, but that would gain from the
// pool were a round trip as cheap as the cheapest of late, runs on the pool all the same: its round
// trip is measured again, so an estimate made while the machine was busy does not stay for good.
const RETRY_EVERY = 4;
let keptOnPage = 0;

/** Whether a job of the given units runs on the pool of `workers` (page thread included). */
export function worthThePool(units, workers) {
  const page = pageCost(units);
  if (poolCost(units, workers) < page) return true;
  if (Math.min(...trips) + page / workers >= page) return false;
  return ++keptOnPage % RETRY_EVERY === 0;
}

// A piece should take about this long by default: long enough that its message costs little
// beside it, short enough that a worker slowed by other programs holds up only a small share.
const PIECE_MS = 2;
// Pieces per helper at most: more messages would cost more than a finer share saves.
const MOST_PER_HELPER = 4;

/**
 * How many pieces a job of the given units is cut into among `helpers` (the workers and the page
 * thread): about pieceMs each, at least one per helper and at most MOST_PER_HELPER per helper.
 */
export function pieceCount(units, helpers, count, pieceMs = PIECE_MS) {
  const wanted = Math.ceil(pageCost(units) / pieceMs);
  return Math.max(1, Math.min(count, Math.max(helpers, Math.min(wanted, MOST_PER_HELPER * helpers))));
}

/**
 * Bounds (0 = b[0] < … < b[pieces] = count) that cut count items into pieces of about equal
 * estimated cost, unitsBefore(k) being the units of items 0..k-1.
 */
export function splitByCost(count, pieces, unitsBefore) {
  const total = pageCost(unitsBefore(count));
  const bounds = [0];
  let lo = 0;
  for (let j = 1; j < pieces; j++) {
    const target = (j * total) / pieces;
    let hi = count;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (pageCost(unitsBefore(mid)) < target) lo = mid + 1;
      else hi = mid;
    }
    if (lo > bounds[bounds.length - 1] && lo < count) bounds.push(lo);
  }
  bounds.push(count);
  return bounds;
}
