// Slider values and the grading stage: white balance, exposure, tone zones, fade,
// three-way grading, per-colour hue/saturation/lightness, vibrance, saturation.
import { clamp, spow } from "./colour-spaces.js";
import { lab, linearToLab, fromLab } from "./oklab.js";

/** The eight colour ranges: key, German name, hue centre (OKLab degrees), swatch colour. */
export const HSL_COLORS = [
  { key: "red", name: "Rot", hue: 22, swatch: "#ff5a5a" },
  { key: "orange", name: "Orange", hue: 55, swatch: "#ff9a3c" },
  { key: "yellow", name: "Gelb", hue: 100, swatch: "#f2d43a" },
  { key: "green", name: "Grün", hue: 140, swatch: "#4cc96a" },
  { key: "aqua", name: "Aqua", hue: 195, swatch: "#3cc8d8" },
  { key: "blue", name: "Blau", hue: 255, swatch: "#4f7bff" },
  { key: "purple", name: "Lila", hue: 295, swatch: "#a46bff" },
  { key: "magenta", name: "Magenta", hue: 340, swatch: "#ff5ad0" },
];

/** Slider defaults: 22 fixed keys, then h_/s_/l_ per colour range. */
export const DEF = {
  str: 100, con: 80, col: 100, skin: 50,
  exp: 0, contrast: 0, hi: 0, sh: 0, wh: 0, bl: 0, fade: 0,
  temp: 0, tint: 0, vib: 0, sat: 0,
  gsH: 200, gsA: 0, gmH: 40, gmA: 0, ghH: 40, ghA: 0, gBal: 0,
};
for (const c of HSL_COLORS) {
  DEF["h_" + c.key] = 0;
  DEF["s_" + c.key] = 0;
  DEF["l_" + c.key] = 0;
}
Object.freeze(DEF);

/** The live slider values; the slider tabs write into this object. */
export const V = { ...DEF };

// The h_, s_ and l_ values of the colour ranges in table order, read by name (fast, no allocation).
const hslVals = new Float64Array(24);

function readHsl() {
  const h = hslVals;
  h[0] = V.h_red; h[1] = V.s_red; h[2] = V.l_red;
  h[3] = V.h_orange; h[4] = V.s_orange; h[5] = V.l_orange;
  h[6] = V.h_yellow; h[7] = V.s_yellow; h[8] = V.l_yellow;
  h[9] = V.h_green; h[10] = V.s_green; h[11] = V.l_green;
  h[12] = V.h_aqua; h[13] = V.s_aqua; h[14] = V.l_aqua;
  h[15] = V.h_blue; h[16] = V.s_blue; h[17] = V.l_blue;
  h[18] = V.h_purple; h[19] = V.s_purple; h[20] = V.l_purple;
  h[21] = V.h_magenta; h[22] = V.s_magenta; h[23] = V.l_magenta;
  return h;
}

/** Exposure shoulder: identity below 0.8, then approaching 1 from below. */
export function soft(x) {
  return x < 0.8 ? x : 0.8 + 0.2 * (1 - Math.exp(-(x - 0.8) / 0.2));
}

/** Angular distance of two hues in degrees, 0..180. */
export function hueDist(a, b) {
  const d = Math.abs(a - b) % 360;
  return d <= 180 ? d : 360 - d;
}

const INV24 = 1 / 2.4;

function rad(deg) {
  return (deg * Math.PI) / 180;
}

// Factors that depend on slider values only (white-balance gains, exposure gain, the grading
// hues' cosines and sines). They are recomputed whenever one of their inputs changes, so every
// call sees exactly the values its own computation would give.
const K = {
  temp: NaN, tint: NaN, exp: NaN, gsH: NaN, gmH: NaN, ghH: NaN,
  gr: 1, gg: 1, gb: 1, n: 1, e: 1, sCos: 1, sSin: 0, mCos: 1, mSin: 0, hCos: 1, hSin: 0,
};

function derived() {
  if (!Object.is(K.temp, V.temp) || !Object.is(K.tint, V.tint)) {
    K.temp = V.temp; K.tint = V.tint;
    K.gr = Math.pow(2, (0.3 * V.temp) / 100);
    K.gb = Math.pow(2, (-0.3 * V.temp) / 100);
    K.gg = Math.pow(2, (-0.2 * V.tint) / 100);
    K.n = 0.2126 * K.gr + 0.7152 * K.gg + 0.0722 * K.gb;
  }
  if (!Object.is(K.exp, V.exp)) { K.exp = V.exp; K.e = Math.pow(2, V.exp / 10); }
  if (!Object.is(K.gsH, V.gsH)) { K.gsH = V.gsH; K.sCos = Math.cos(rad(V.gsH)); K.sSin = Math.sin(rad(V.gsH)); }
  if (!Object.is(K.gmH, V.gmH)) { K.gmH = V.gmH; K.mCos = Math.cos(rad(V.gmH)); K.mSin = Math.sin(rad(V.gmH)); }
  if (!Object.is(K.ghH, V.ghH)) { K.ghH = V.ghH; K.hCos = Math.cos(rad(V.ghH)); K.hSin = Math.sin(rad(V.ghH)); }
  return K;
}

// One channel through the adjustments that treat the channels apart (white balance with its
// gain, exposure with the shoulder) and back, as the linear light OKLab is computed from.
function channelLinear(x, gain, k) {
  let l = spow(x, 2.4);
  if (V.temp !== 0 || V.tint !== 0) l = (l * gain) / k.n;
  if (V.exp !== 0) l = soft(l * k.e);
  return spow(spow(l, INV24), 2.4);
}

/** Applies the grading sliders to the working-space colour o in place; returns o. */
export function adjust(o) {
  const k = derived();
  linearToLab(channelLinear(o[0], k.gr, k), channelLinear(o[1], k.gg, k), channelLinear(o[2], k.gb, k), lab);
  return adjustLab(o);
}

/**
 * The channels' start of adjust for the working-space values v/255, v = 0..255: three tables
 * (red, green, blue) of the linear light each gives. adjustLinear of three entries then equals
 * adjust of those values, for as long as the sliders stay as they are.
 */
export function channelTables() {
  const k = derived();
  const tables = [new Float64Array(256), new Float64Array(256), new Float64Array(256)];
  for (let v = 0; v < 256; v++) {
    tables[0][v] = channelLinear(v / 255, k.gr, k);
    tables[1][v] = channelLinear(v / 255, k.gg, k);
    tables[2][v] = channelLinear(v / 255, k.gb, k);
  }
  return tables;
}

/** adjust of the colour whose channels' linear light (see channelTables) is lr, lg, lb, into o. */
export function adjustLinear(lr, lg, lb, o) {
  linearToLab(lr, lg, lb, lab);
  return adjustLab(o);
}

// The stages of adjust after the OKLab conversion, from the colour in lab, into o.
function adjustLab(o) {
  const k = derived();
  let L = lab[0];
  const A0 = lab[1], B0 = lab[2];

  // Tone zones (weights from the clamped lightness, added to the unclamped one)
  const Lc = clamp(L, 0, 1);
  const th = (Lc - 0.75) / 0.18, ts = (Lc - 0.25) / 0.18, ib = 1 - Lc;
  const d = (V.contrast / 100) * 0.11 * Math.sin(2 * Math.PI * Lc - Math.PI)
    + (V.hi / 100) * 0.14 * Math.exp(-(th * th))
    + (V.sh / 100) * 0.14 * Math.exp(-(ts * ts))
    + (V.wh / 100) * 0.12 * (Lc * Lc * Lc)
    + (V.bl / 100) * 0.10 * (ib * ib * ib);
  L = L + d;

  // Fade
  const f = (V.fade / 100) * 0.12;
  L = f + L * (1 - f);

  // Three-way grading
  let A = A0, B = B0;
  const Ln = clamp(L, 0, 1);
  const bal = (V.gBal / 100) * 0.25;
  const s0 = clamp(1 - (Ln + bal) / 0.55, 0, 1);
  const h0 = clamp((Ln + bal - 0.45) / 0.55, 0, 1);
  const wS = s0 * s0, wH = h0 * h0;
  const wM = Math.max(0, 1 - wS - wH) * (1 - Math.abs(2 * Ln - 1));
  if (V.gsA !== 0 && wS !== 0) {
    A += ((wS * V.gsA) / 100) * 0.06 * k.sCos;
    B += ((wS * V.gsA) / 100) * 0.06 * k.sSin;
  }
  if (V.gmA !== 0 && wM !== 0) {
    A += ((wM * V.gmA) / 100) * 0.06 * k.mCos;
    B += ((wM * V.gmA) / 100) * 0.06 * k.mSin;
  }
  if (V.ghA !== 0 && wH !== 0) {
    A += ((wH * V.ghA) / 100) * 0.06 * k.hCos;
    B += ((wH * V.ghA) / 100) * 0.06 * k.hSin;
  }

  // Per-colour hue, saturation, lightness
  let C = Math.sqrt(A * A + B * B);
  let H = (Math.atan2(B, A) * 180) / Math.PI;
  if (H < 0) H += 360;
  if (C > 1e-5) {
    let dh = 0, ds = 0, dl = 0;
    const hsl = readHsl();
    for (let k = 0; k < 8; k++) {
      const hv = hsl[3 * k], sv = hsl[3 * k + 1], lv = hsl[3 * k + 2];
      if (hv === 0 && sv === 0 && lv === 0) continue;
      const w = Math.max(0, 1 - hueDist(H, HSL_COLORS[k].hue) / 45);
      if (w > 0) { dh += w * hv; ds += w * sv; dl += w * lv; }
    }
    if (dh !== 0 || ds !== 0 || dl !== 0) {
      const cw = clamp(C / 0.08, 0, 1);
      H = H + (dh / 100) * 30;
      C = C * Math.max(0, 1 + ds / 100);
      L = L + (dl / 100) * 0.12 * cw;
    }
  }

  // Vibrance, halved on skin hues
  if (V.vib !== 0) {
    const sk = hueDist(H, 58) / 25;
    const skinW = Math.exp(-(sk * sk));
    const amt = (V.vib / 100) * (1 - clamp(C / 0.2, 0, 1)) * (1 - 0.5 * skinW);
    C = C * Math.max(0, 1 + amt);
  }

  // Saturation
  C = C * Math.max(0, 1 + V.sat / 100);

  return fromLab(L, C * Math.cos(rad(H)), C * Math.sin(rad(H)), o);
}
