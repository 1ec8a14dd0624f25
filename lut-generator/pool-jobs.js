// The pieces of the engine pool's jobs, run by the workers and, while it waits for them, by the
// page thread itself. A piece reads the state installed in the engine (see useSnapshot) and what
// its runner keeps between pieces (`kept`: the lattice entries the shown picture reads, the
// lattice of the running job); it adds [kind, ms, units] of its parts to costs, for the pool's
// estimates (see pool-costs.js). A piece of colours gets them in its message (`colours`).
// A piece whose message gives its result's size in `bytes` writes its result into `buffer`, an
// ArrayBuffer of at least that size that the page hands round again and again: fresh memory is
// costly to touch for the first time, and a piece would otherwise touch its result's all anew.
import { latticeEntries, applyLUT, mapPixels, cubeLines, LINE_BYTES } from './engine/index.js';

// Runs fn and adds [kind, ms, units] to costs; returns fn's result.
function timed(costs, kind, units, fn) {
  const t0 = performance.now();
  const result = fn();
  costs.push([kind, performance.now() - t0, units]);
  return result;
}

// The lattice entries the job's picture reads (the page sends each new picture's before use).
function readMask(kept, { version }) {
  if (kept.picture?.version !== version) throw new Error('picture ' + version + ' not here');
  return kept.picture.mask;
}

// An array of type Type and length on buffer, or a new one without.
const into = (Type, buffer, length) => (buffer ? new Type(buffer, 0, length) : new Type(length));

export const JOBS = {
  // Entries first..last-1 of an N-point lattice, with a mask only the flagged ones.
  lattice({ N, outId, first, last, mask }, kept, costs) {
    return timed(costs, 'entry', last - first, () => latticeEntries(N, outId, first, last, mask));
  },
  // The .cube data lines of entries first..last-1.
  // The entries go into a scratch array that the runner keeps, the lines into the buffer.
  cube({ N, outId, first, last }, kept, costs, buffer) {
    const count = last - first;
    if (!(kept.entries?.length >= count * 3)) kept.entries = new Float32Array(count * 3);
    const entries = kept.entries.subarray(0, count * 3);
    const part = timed(costs, 'entry', count, () => latticeEntries(N, outId, first, last, null, entries));
    return timed(costs, 'line', count, () => cubeLines(part, into(Uint8Array, buffer, count * LINE_BYTES)));
  },
  // Entries first..last-1 of an N-point lattice, of them only those the picture's colours read
  // (the others as the buffer held them).
  readEntries(m, kept, costs, buffer) {
    const mask = readMask(kept, m);
    let read = 0;
    for (let e = m.first; e < m.last; e++) read += mask[e];
    const lut = into(Float32Array, buffer, (m.last - m.first) * 3);
    return timed(costs, 'entry', read, () => latticeEntries(m.N, m.outId, m.first, m.last, mask, lut));
  },
  // A run of colours through the job's lattice.
  apply(m, kept, costs, buffer) {
    const src = m.colours;
    const dst = into(Uint8ClampedArray, buffer, src.length);
    timed(costs, 'apply', src.length / 4, () => applyLUT(kept.lattice, m.N, src, dst));
    return dst;
  },
  // A run of colours through a per-pixel path.
  map(m, kept, costs, buffer) {
    const src = m.colours;
    const dst = into(Uint8ClampedArray, buffer, src.length);
    timed(costs, 'map', src.length / 4, () => mapPixels(m.pathName, src, dst));
    return dst;
  },
};
