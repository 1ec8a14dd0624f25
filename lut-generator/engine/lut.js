// The LUT lattice: every lattice point through the pipeline (base conversion, look,
// adjustments, output encoding, clamp), and its trilinear application to RGBA pixels.
import { clamp } from "./colour-spaces.js";
import { lookOfLab } from "./look.js";
import { latticePoints, fillPoint } from "./lattice-points.js";
import { adjust } from "./adjust.js";
import { encode, P } from "./outputs.js";
import { takeSnapshot, withSnapshot } from "./state.js";

/**
 * N × N × N lattice (red fastest, then green, then blue) of the pipeline's output for outId, for
 * the state of snapshot s (by default the current one; its gamut matrices are built from it).
 */
export function buildLUT(N, outId, s = takeSnapshot()) {
  return withSnapshot(s, () => latticePlanes(N, outId, 0, N));
}

/**
 * The blue planes from..to-1 of the lattice of buildLUT, for the state that is installed now
 * (see useSnapshot), as one array of (to - from) · N · N entries. Planes computed apart and put
 * side by side give the whole lattice bit for bit. With a mask (N³ flags in lattice order, see
 * latticeMask) only the flagged entries are computed; the others stay 0.
 */
export function latticePlanes(N, outId, from, to, mask = null) {
  return latticeEntries(N, outId, from * N * N, to * N * N, mask);
}

/**
 * The entries first..last-1 (in lattice order: red fastest, then green, then blue) of the lattice
 * of buildLUT, for the state installed now, as one array of last - first entries; with a mask as
 * in latticePlanes. Runs computed apart and put side by side give the whole lattice bit for bit.
 * Given an array `lut` of that length, the entries are written into it (with a mask, the others
 * keep what they held) and it is returned.
 */
export function latticeEntries(N, outId, first, last, mask = null, lut = new Float32Array((last - first) * 3)) {
  const c = [0, 0, 0];
  const points = latticePoints(N);
  const { done, base, lab } = points;
  let ri = first % N, gi = Math.floor(first / N) % N, bi = Math.floor(first / (N * N));
  for (let e = first, w = 0; e < last; e++, w += 3) {
    if (mask === null || mask[e] !== 0) {
      if (done[e] === 0) fillPoint(points, e, ri, gi, bi);
      const j = 3 * e;
      lookOfLab(base[j], base[j + 1], base[j + 2], lab[j], lab[j + 1], lab[j + 2], c);
      adjust(c);
      encode(c, outId);
      lut[w] = clamp(c[0], 0, 1);
      lut[w + 1] = clamp(c[1], 0, 1);
      lut[w + 2] = clamp(c[2], 0, 1);
    }
    if (++ri === N) {
      ri = 0;
      if (++gi === N) { gi = 0; bi++; }
    }
  }
  return lut;
}

/** Applies a lattice of size N to RGBA bytes src by trilinear interpolation into dst (alpha 255). */
export function applyLUT(lut, N, src, dst) {
  // Cell index and fraction of every byte value, the same for all three channels.
  const cell = new Int32Array(256), frac = new Float64Array(256);
  for (let v = 0; v < 256; v++) {
    const pos = (v / 255) * (N - 1);
    cell[v] = Math.min(N - 2, Math.trunc(pos));
    frac[v] = pos - cell[v];
  }
  const sg = N * 3, sb = N * N * 3;
  for (let p = 0; p < src.length; p += 4) {
    const r0 = cell[src[p]], fr = frac[src[p]];
    const g0 = cell[src[p + 1]], fg = frac[src[p + 1]];
    const b0 = cell[src[p + 2]], fb = frac[src[p + 2]];
    const i000 = b0 * sb + g0 * sg + r0 * 3;
    const i010 = i000 + sg, i001 = i000 + sb, i011 = i001 + sg;
    for (let ch = 0; ch < 3; ch++) {
      const c00 = lut[i000 + ch] * (1 - fr) + lut[i000 + 3 + ch] * fr;
      const c10 = lut[i010 + ch] * (1 - fr) + lut[i010 + 3 + ch] * fr;
      const c01 = lut[i001 + ch] * (1 - fr) + lut[i001 + 3 + ch] * fr;
      const c11 = lut[i011 + ch] * (1 - fr) + lut[i011 + 3 + ch] * fr;
      const front = c00 * (1 - fg) + c10 * fg;
      const back = c01 * (1 - fg) + c11 * fg;
      dst[p + ch] = (front * (1 - fb) + back * fb) * 255;
    }
    dst[p + 3] = 255;
  }
}
