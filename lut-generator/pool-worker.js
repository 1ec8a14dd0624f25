// A worker of the engine pool: runs the page's own engine modules on its pieces of a job. The
// data all pieces of a run share (the snapshot of the state, or the lattice) comes with the first
// piece the worker gets and is kept for the rest, so the results equal the page's bit for bit.
import { useSnapshot, latticePlanes, applyLUT, mapPixels, cubeLines } from './engine/index.js';

let shared = null;

const JOBS = {
  // Blue planes from..to-1 of an N-point lattice.
  lattice({ snapshot, N, outId, mask }, { from, to }) {
    useSnapshot(snapshot);
    return latticePlanes(N, outId, from, to, mask);
  },
  // The .cube data lines of blue planes from..to-1.
  cube({ snapshot, N, outId }, { from, to }) {
    useSnapshot(snapshot);
    return cubeLines(latticePlanes(N, outId, from, to));
  },
  // A run of RGBA pixels through a lattice by trilinear interpolation.
  apply({ lut, N }, { src }) {
    const dst = new Uint8ClampedArray(src.length);
    applyLUT(lut, N, src, dst);
    return dst;
  },
  // A run of RGBA pixels through a per-pixel path.
  map({ snapshot, pathName }, { src }) {
    useSnapshot(snapshot);
    const dst = new Uint8ClampedArray(src.length);
    mapPixels(pathName, src, dst);
    return dst;
  },
};

self.onmessage = ({ data }) => {
  try {
    if (data.shared) shared = data.shared;
    const result = JOBS[data.job](shared, data);
    self.postMessage({ id: data.id, result }, [result.buffer]);
  } catch (e) {
    self.postMessage({ id: data.id, error: String(e) });
  }
};
