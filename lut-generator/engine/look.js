// Look transfer: carries the reference set's lightness distribution and band colours onto one
// working-space colour, protecting skin hues, blended with the input by the look strength.
import { clamp } from "./colour-spaces.js";
import { lab, tmp, toLab, fromLab } from "./oklab.js";
import { BANDS, bandWeight, refStats, srcStats, curve } from "./statistics.js";
import { V } from "./adjust.js";

/** Field key ("a", "b" or "sd") of the band records of st, averaged with the band weights of L. */
export function bandVal(L, st, key) {
  let s = 0, ws = 0;
  for (let k = 0; k < 5; k++) {
    const w = bandWeight(L, BANDS[k]);
    s += w * st.bands[k][key];
    ws += w;
  }
  return s / ws;
}

// Band weights at one lightness and the three band values of one statistics record,
// summed exactly as bandVal sums them (so each equals bandVal of its key).
const bw = new Float64Array(5);
const bv = new Float64Array(3);

function bandVals(L, st) {
  let ws = 0;
  for (let k = 0; k < 5; k++) { bw[k] = bandWeight(L, BANDS[k]); ws += bw[k]; }
  let sa = 0, sb = 0, sd = 0;
  for (let k = 0; k < 5; k++) {
    const band = st.bands[k], w = bw[k];
    sa += w * band.a; sb += w * band.b; sd += w * band.sd;
  }
  bv[0] = sa / ws; bv[1] = sb / ws; bv[2] = sd / ws;
}

/** The reference look applied to the working-space colour (r, g, b), written into o. */
export function look(r, g, b, o) {
  toLab(r, g, b, lab);
  return lookOfLab(r, g, b, lab[0], lab[1], lab[2], o);
}

/**
 * The look of the working-space colour (r, g, b) whose OKLab is (L, A, B), written into o: the
 * same as look(r, g, b, o) for a caller that already holds the OKLab.
 */
export function lookOfLab(r, g, b, L, A, B, o) {
  const str = V.str / 100, con = V.con / 100, col = V.col / 100, skin = V.skin / 100;

  // Lightness through the curve, read at the clamped lightness
  let L2 = L;
  if (curve !== null) {
    const x = clamp(L, 0, 1) * 255;
    const i = Math.min(254, Math.floor(x));
    const f = x - i;
    const v = curve[i] * (1 - f) + curve[i + 1] * f;
    L2 = L + con * (v - L);
  }

  // Colour transfer per lightness band
  let A2 = A, B2 = B;
  if (refStats !== null) {
    bandVals(L2, refStats);
    const ra = bv[0], rb = bv[1], rs = bv[2];
    let sa = 0, sb = 0, ss = rs;
    if (srcStats !== null) {
      bandVals(L, srcStats);
      sa = bv[0]; sb = bv[1]; ss = bv[2];
    }
    const sc = clamp(rs / Math.max(ss, 1e-4), 0.6, 1.8);
    const na = ra + (A - sa) * sc;
    const nb = rb + (B - sb) * sc;
    A2 = A + col * (na - A);
    B2 = B + col * (nb - B);

    // Skin protection, measured on the colour before the transfer
    if (skin > 0) {
      const h = (Math.atan2(B, A) * 180) / Math.PI;
      const ch = Math.sqrt(A * A + B * B);
      const hh = (h - 58) / 22;
      const w = skin * Math.exp(-(hh * hh))
        * clamp((ch - 0.015) / 0.03, 0, 1) * clamp((L - 0.25) / 0.15, 0, 1);
      const c2 = Math.sqrt(A2 * A2 + B2 * B2);
      const keepA = (A / Math.max(ch, 1e-6)) * c2;
      const keepB = (B / Math.max(ch, 1e-6)) * c2;
      A2 = A2 + w * (keepA - A2);
      B2 = B2 + w * (keepB - B2);
    }
  }

  fromLab(L2, A2, B2, tmp);
  o[0] = r + str * (tmp[0] - r);
  o[1] = g + str * (tmp[1] - g);
  o[2] = b + str * (tmp[2] - b);
  return o;
}
