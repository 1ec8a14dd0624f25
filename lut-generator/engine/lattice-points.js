// The lattice points in the working space: each point's working-space colour (baseRGB of its
// code values) and that colour's OKLab. They depend on the lattice size and the input profile
// alone, so each point is computed once and kept for the next lattices of that size and profile;
// a slider move then costs only the stages that read the sliders and the analysis.
import { IN, LOG } from "./decoders.js";
import { P } from "./outputs.js";
import { baseRGB, linearToWorking } from "./working-space.js";
import { toLab } from "./oklab.js";

// Sizes and profiles kept at once: the preview's lattice and an export's.
const KEPT = 2;
const kept = new Map(); // "N profile" → points, oldest first

/**
 * The points of the N-point lattice for the selected profile (its gamut matrix installed):
 * `base` and `lab` hold three numbers per entry, valid where `done` is 1 (see fillPoint).
 */
export function latticePoints(N) {
  const key = N + " " + P.prof;
  let points = kept.get(key);
  if (points === undefined) {
    if (kept.size >= KEPT) kept.delete(kept.keys().next().value);
    const curve = IN[P.prof].curve;
    // The log decode of each code value i/(N-1), shared by the three axes: baseRGB computes
    // exactly these per channel.
    const dec = new Float64Array(N);
    if (curve !== null) for (let i = 0; i < N; i++) dec[i] = LOG[curve](i / (N - 1));
    const count = N * N * N;
    points = {
      N, log: curve !== null, dec,
      done: new Uint8Array(count), base: new Float64Array(count * 3), lab: new Float64Array(count * 3),
    };
    kept.set(key, points);
  }
  return points;
}

const c = [0, 0, 0], o = [0, 0, 0];

/** Computes the base colour and OKLab of entry e, at (ri, gi, bi) on the lattice, into points. */
export function fillPoint(points, e, ri, gi, bi) {
  const { N, dec, base, lab } = points, top = N - 1, j = 3 * e;
  if (points.log) linearToWorking(dec[ri], dec[gi], dec[bi], c);
  else baseRGB(ri / top, gi / top, bi / top, c);
  toLab(c[0], c[1], c[2], o);
  base[j] = c[0]; base[j + 1] = c[1]; base[j + 2] = c[2];
  lab[j] = o[0]; lab[j + 1] = o[1]; lab[j + 2] = o[2];
  points.done[e] = 1;
}
