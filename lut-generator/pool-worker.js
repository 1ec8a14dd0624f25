// A worker of the engine pool: runs the page's own engine modules on its pieces of a job. It keeps
// the last state and the last picture it was sent until the page sends others, so the results
// equal the page's bit for bit. Each answer reports how long its parts took for how many units.
import { useSnapshot } from './engine/index.js';
import { JOBS } from './pool-jobs.js';

const kept = { picture: null, lattice: null };

self.onmessage = ({ data }) => {
  try {
    if (data.state) useSnapshot(data.state);
    if (data.picture) kept.picture = data.picture;
    const costs = [];
    const result = JOBS[data.job](data, kept, costs);
    self.postMessage({ id: data.id, result, costs }, [result.buffer]);
  } catch (e) {
    self.postMessage({ id: data.id, error: String(e) });
  }
};
