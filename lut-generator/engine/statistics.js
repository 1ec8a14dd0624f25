// Image statistics: lightness distribution and the colour of five lightness bands, the merge
// of the reference set, the lightness curve, and the analysis results the look reads.
import { clamp } from "./colour-spaces.js";
import { toLab } from "./oklab.js";
import { IN, LOG } from "./decoders.js";
import { P } from "./outputs.js";
import { linearToWorking } from "./working-space.js";

/** Lightness band centres (OKLab L) and their width. */
export const BANDS = [0.08, 0.25, 0.45, 0.65, 0.85];
export const SIG = 0.13;
const TWO_SIG2 = 2 * SIG * SIG;

/** Unnormalised Gaussian weight of lightness L in the band centred on c. */
export function bandWeight(L, c) {
  const d = L - c;
  return Math.exp(-(d * d) / TWO_SIG2);
}

/** Statistics of an RGBA pixel array: {cdf: 256 shares, bands: five {a, b, sd}}. */
export function analyse(px, isLog) {
  const hist = new Float64Array(256);
  const ws = new Float64Array(5), as = new Float64Array(5);
  const bs = new Float64Array(5), qs = new Float64Array(5);
  const c = [0, 0, 0], o = [0, 0, 0];
  // With isLog the colour is baseRGB of the bytes/255. Its log decode depends on one byte only,
  // so it is taken from a table of the 256 decoded values (the same numbers baseRGB computes).
  const curveKey = isLog ? IN[P.prof].curve : null;
  const dec = new Float64Array(256);
  if (curveKey !== null) for (let v = 0; v < 256; v++) dec[v] = LOG[curveKey](v / 255);
  let count = 0;
  for (let p = 0; p < px.length; p += 4) {
    if (curveKey !== null) linearToWorking(dec[px[p]], dec[px[p + 1]], dec[px[p + 2]], c);
    else { c[0] = px[p] / 255; c[1] = px[p + 1] / 255; c[2] = px[p + 2] / 255; }
    toLab(c[0], c[1], c[2], o);
    const L = o[0], A = o[1], B = o[2];
    hist[clamp(Math.round(L * 255), 0, 255)]++;
    count++;
    const q = A * A + B * B;
    for (let k = 0; k < 5; k++) {
      const w = bandWeight(L, BANDS[k]);
      ws[k] += w; as[k] += w * A; bs[k] += w * B; qs[k] += w * q;
    }
  }
  const cdf = new Array(256);
  let run = 0;
  for (let i = 0; i < 256; i++) { run += hist[i]; cdf[i] = run / count; }

  let W = 0, SA = 0, SB = 0, SQ = 0;
  for (let k = 0; k < 5; k++) { W += ws[k]; SA += as[k]; SB += bs[k]; SQ += qs[k]; }
  const ga = SA / W, gb = SB / W;
  const gsd = Math.sqrt(Math.max(1e-6, SQ / W - ga * ga - gb * gb));

  const bands = [];
  for (let k = 0; k < 5; k++) {
    const f = clamp(ws[k] / count / 0.04, 0, 1);
    let ma = ga, mb = gb, sd = gsd;
    if (ws[k] !== 0) {
      ma = as[k] / ws[k];
      mb = bs[k] / ws[k];
      sd = Math.sqrt(Math.max(1e-6, qs[k] / ws[k] - ma * ma - mb * mb));
    }
    bands.push({
      a: f * ma + (1 - f) * ga,
      b: f * mb + (1 - f) * gb,
      sd: f * sd + (1 - f) * gsd,
    });
  }
  return { cdf, bands };
}

/** One RGBA array with the same number of pixels (the smallest count) from every part. */
export function mergeRefs(parts) {
  const counts = parts.map((p) => p.length / 4);
  const pmin = Math.min(...counts);
  const out = new Uint8ClampedArray(pmin * 4 * parts.length);
  let w = 0;
  parts.forEach((part, k) => {
    const pk = counts[k];
    for (let i = 0; i < pmin; i++) {
      const s = Math.floor((i * pk) / pmin) * 4;
      out[w++] = part[s]; out[w++] = part[s + 1]; out[w++] = part[s + 2]; out[w++] = part[s + 3];
    }
  });
  return out;
}

/** Lightness curve carrying the lightness distribution of src onto that of ref. */
export function lCurve(src, ref) {
  const matched = new Array(256);
  let j = 0;
  for (let i = 0; i < 256; i++) {
    const p = src.cdf[i];
    while (j < 255 && ref.cdf[j] < p) j++;
    matched[i] = j / 255;
  }
  let norm = 0;
  for (let d = -12; d <= 12; d++) norm += Math.exp(-(d * d) / 50);
  const out = new Array(256);
  for (let i = 0; i < 256; i++) {
    let s = 0;
    for (let d = -12; d <= 12; d++) s += matched[clamp(i + d, 0, 255)] * Math.exp(-(d * d) / 50);
    out[i] = s / norm;
  }
  for (let i = 1; i < 256; i++) if (out[i] < out[i - 1]) out[i] = out[i - 1];
  for (let i = 0; i < 256; i++) out[i] = i / 255 + clamp(out[i] - i / 255, -0.25, 0.25);
  return out;
}

// Analysis results read by the look: merged references, still, lightness curve (or null each).
export let refStats = null;
export let srcStats = null;
export let curve = null;

/** Replaces the analysis results (each a record, or null/undefined for none). */
export function setAnalysis(ref, src, crv) {
  refStats = ref ?? null;
  srcStats = src ?? null;
  curve = crv ?? null;
}

/** The current analysis results. */
export function getAnalysis() {
  return { refStats, srcStats, curve };
}
