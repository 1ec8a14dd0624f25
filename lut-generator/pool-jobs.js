// The pieces of the engine pool's jobs, run by the workers and, while it waits for them, by the
// page thread itself. A piece reads the state installed in the engine (see useSnapshot) and what
// its runner keeps between pieces (`kept`: the shown picture's colours, a scratch lattice); it
// adds [kind, ms, units] of its parts to costs, for the pool's estimates (see pool-costs.js).
import { latticeEntries, latticeFor, applyLUT, mapPixels, cubeLines } from './engine/index.js';

// Runs fn and adds [kind, ms, units] to costs; returns fn's result.
function timed(costs, kind, units, fn) {
  const t0 = performance.now();
  const result = fn();
  costs.push([kind, performance.now() - t0, units]);
  return result;
}

// The colours from..to-1 of the picture the job means (the page sends each new one before use).
function colours(kept, { version, from, to }) {
  if (kept.picture?.version !== version) throw new Error('picture ' + version + ' not here');
  return kept.picture.colours.subarray(from * 4, to * 4);
}

export const JOBS = {
  // Entries first..last-1 of an N-point lattice, with a mask only the flagged ones.
  lattice({ N, outId, first, last, mask }, kept, costs) {
    return timed(costs, 'entry', last - first, () => latticeEntries(N, outId, first, last, mask));
  },
  // The .cube data lines of entries first..last-1.
  cube({ N, outId, first, last }, kept, costs) {
    const part = timed(costs, 'entry', last - first, () => latticeEntries(N, outId, first, last));
    return timed(costs, 'line', last - first, () => cubeLines(part));
  },
  // A run of the picture's colours through the lattice entries they read, computed here.
  after(m, kept, costs) {
    const src = colours(kept, m);
    if (kept.lattice?.length !== m.N ** 3 * 3) kept.lattice = new Float32Array(m.N ** 3 * 3);
    const t0 = performance.now();
    const entries = latticeFor(src, m.N, m.outId, kept.lattice);
    costs.push(['entry', performance.now() - t0, entries]);
    const dst = new Uint8ClampedArray(src.length);
    timed(costs, 'apply', src.length / 4, () => applyLUT(kept.lattice, m.N, src, dst));
    return dst;
  },
  // A run of the picture's colours through a per-pixel path.
  map(m, kept, costs) {
    const src = colours(kept, m);
    const dst = new Uint8ClampedArray(src.length);
    timed(costs, 'map', src.length / 4, () => mapPixels(m.pathName, src, dst));
    return dst;
  },
};
