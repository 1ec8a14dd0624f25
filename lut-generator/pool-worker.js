// A worker of the engine pool: runs the page's own engine modules on its pieces of a job. It keeps
// the last state, picture (the lattice entries it reads) and lattice it was sent until the page
// sends others, so the results equal the page's bit for bit.
import { useSnapshot, latticeMask } from './engine/index.js';
import { JOBS } from './pool-jobs.js';

const kept = { picture: null, lattice: null, entries: null };

// A worker is an engine instance of its own: unless its code has run before, its first jobs run
// unoptimised, several times slower. So each kind of piece runs once on made-up colours (and a
// whole 33-point lattice) as the worker starts, long before the first picture arrives.
function warmUp() {
  const count = 8192;
  const colours = Uint8ClampedArray.from({ length: count * 4 }, (_, i) => (i * 37 + (i >> 2) * 11) % 256);
  const own = { picture: { version: 0, mask: latticeMask(colours, 33) }, lattice: null };
  own.lattice = JOBS.readEntries({ version: 0, N: 33, outId: '709_24', first: 0, last: 33 ** 3 }, own, []);
  JOBS.apply({ N: 33, colours }, own, []);
  JOBS.map({ pathName: 'adjusted', colours }, own, []);
  JOBS.cube({ N: 33, outId: '709_24', first: 0, last: 33 ** 3 }, own, []);
}
warmUp();

self.onmessage = ({ data }) => {
  try {
    if (data.state) useSnapshot(data.state);
    if (data.picture) kept.picture = data.picture;
    // The colours' buffer goes back to the page for reuse, and so does the last lattice's once a
    // new one takes its place.
    const spares = data.colours ? [data.colours.buffer] : [];
    if (data.lattice) {
      if (kept.lattice) spares.push(kept.lattice.buffer);
      kept.lattice = data.lattice;
    }
    const result = JOBS[data.job](data, kept, [], data.buffer);
    self.postMessage({ id: data.id, result, spares }, [result.buffer, ...spares]);
  } catch (e) {
    self.postMessage({ id: data.id, error: String(e) });
  }
};
