import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { near } from "./near.js";
import {
  V, DEF, look, bandVal, setAnalysis, toLab, fromLab, BANDS,
} from "../../lut-generator/engine/index.js";


const stats = (a, b, sd) => ({
  cdf: Array.from({ length: 256 }, (_, i) => (i + 1) / 256),
  bands: BANDS.map(() => ({ a, b, sd })),
});
const IDENTITY = Array.from({ length: 256 }, (_, i) => i / 255);
const labOf = (c) => toLab(c[0], c[1], c[2], [0, 0, 0]);
const fromLabArr = (L, a, b) => fromLab(L, a, b, [0, 0, 0]);
const roundTrip = (c) => fromLab(...labOf(c), [0, 0, 0]);

beforeEach(() => {
  Object.assign(V, DEF);
  setAnalysis(null, null, null);
});

test("bandVal averages band fields with the band weights", () => {
  const st = stats(0, 0, 0);
  st.bands = st.bands.map((band, k) => ({ ...band, a: k }));
  const w = BANDS.map((c) => Math.exp(-((0.45 - c) ** 2) / (2 * 0.13 ** 2)));
  const mean = w.reduce((s, wk, k) => s + wk * k, 0) / w.reduce((s, wk) => s + wk, 0);
  near(bandVal(0.45, st, "a"), mean, 1e-12);
  near(mean, 2, 0.02);
  assert.ok(bandVal(0.1, st, "a") < 1);
  near(bandVal(0.3, stats(0.02, -0.01, 0.05), "b"), -0.01, 1e-15);
});

test("str = 0 returns the input exactly in every state", () => {
  V.str = 0; V.col = 150; V.con = 100; V.skin = 100;
  const states = [
    [null, null, null],
    [stats(0.02, -0.01, 0.05), null, null],
    [null, stats(0, 0, 0.05), null],
    [stats(-0.03, -0.02, 0.2), stats(0.01, 0.02, 0.05), IDENTITY.map((v) => v * v)],
  ];
  for (const state of states) {
    setAnalysis(...state);
    for (const c of [[0.3, 0.6, 0.9], [1, 1, 0], [-0.2, 0.1, 1.1]]) {
      assert.deepEqual(look(...c, [0, 0, 0]), c);
    }
  }
});

test("nothing loaded, or only a still: the OKLab round trip", () => {
  const out = look(1, 1, 0, [0, 0, 0]);
  near(out[0], 1, 1e-6); near(out[1], 1, 1e-6); near(out[2], -1.35e-3, 0.01e-3);
  setAnalysis(null, stats(0.05, 0.05, 0.01), null);
  assert.deepEqual(look(0.3, 0.6, 0.9, [0, 0, 0]), roundTrip([0.3, 0.6, 0.9]));
});

test("references only: the band means are added at the colour's own lightness", () => {
  setAnalysis(stats(0.02, -0.01, 0.05), null, null);
  const inLab = labOf([0.5, 0.5, 0.5]);
  for (const [col, k] of [[100, 1], [150, 1.5]]) {
    V.col = col;
    const out = labOf(look(0.5, 0.5, 0.5, [0, 0, 0]));
    near(out[0], inLab[0], 1e-7);
    near(out[1], inLab[1] + k * 0.02, 1e-7);
    near(out[2], inLab[2] - k * 0.01, 1e-7);
  }
});

test("both: transfer around the reference means, with skin protection at 0, 100 and 50", () => {
  setAnalysis(stats(-0.03, -0.02, 0.05), stats(0, 0, 0.05), IDENTITY);
  const input = fromLabArr(0.7, 0.05, 0.08);
  const results = {};
  for (const skin of [0, 100, 50]) {
    V.skin = skin;
    results[skin] = labOf(look(...input, [0, 0, 0]));
    near(results[skin][0], 0.7, 1e-7, "lightness follows the identity curve");
  }
  near(results[0][1], 0.02, 1e-7); near(results[0][2], 0.06, 1e-7);
  const c2 = Math.hypot(0.02, 0.06), c = Math.hypot(0.05, 0.08);
  near(results[100][1], (0.05 / c) * c2, 1e-7); near(results[100][2], (0.08 / c) * c2, 1e-7);
  near(results[50][1], (results[0][1] + results[100][1]) / 2, 1e-7);
  near(results[50][2], (results[0][2] + results[100][2]) / 2, 1e-7);
});

test("equal still and reference statistics with the identity curve: the round trip", () => {
  const st = stats(0.01, 0.03, 0.05);
  setAnalysis(st, st, IDENTITY);
  const out = look(0.3, 0.6, 0.9, [0, 0, 0]);
  roundTrip([0.3, 0.6, 0.9]).forEach((v, i) => near(out[i], v, 1e-12));
});

test("spread ratio is limited to 0.6..1.8, and exactly 1 without still statistics", () => {
  V.skin = 0;
  const input = fromLabArr(0.6, 0.05, 0);
  for (const [refSd, srcSd, ratio] of [[0.2, 0.05, 1.8], [0.01, 0.05, 0.6], [0.07, 0.05, 1.4]]) {
    setAnalysis(stats(0, 0, refSd), stats(0, 0, srcSd), IDENTITY);
    near(labOf(look(...input, [0, 0, 0]))[1], 0.05 * ratio, 1e-7, `${refSd}/${srcSd}`);
  }
  setAnalysis(stats(0, 0, 0.2), null, null);
  near(labOf(look(...input, [0, 0, 0]))[1], 0.05, 1e-7);
});

test("skin weight ramps: none at L 0.25 or chroma 0.015, none far from the skin hue", () => {
  setAnalysis(stats(-0.03, -0.02, 0.05), stats(0, 0, 0.05), IDENTITY);
  const transferred = (L, a, b, skin) => {
    V.skin = skin;
    return labOf(look(...fromLabArr(L, a, b), [0, 0, 0]));
  };
  // at L 0.25 the protection is off: skin 100 equals skin 0
  for (const [L, a, b] of [[0.25, 0.05, 0.08], [0.7, 0.015 * 0.6, 0.015 * 0.8]]) {
    const off = transferred(L, a, b, 0), on = transferred(L, a, b, 100);
    near(on[1], off[1], 1e-7); near(on[2], off[2], 1e-7);
  }
  // hue 180°: practically no protection
  const off = transferred(0.7, -0.08, 0, 0), on = transferred(0.7, -0.08, 0, 100);
  near(on[1], off[1], 1e-7); near(on[2], off[2], 1e-7);
});

test("lightness outside 0..1 reads the end entries of the curve", () => {
  const flat = Array(256).fill(0.5);
  setAnalysis(stats(0, 0, 0.05), stats(0, 0, 0.05), flat);
  const bright = labOf([1.2, 1.2, 1.2])[0];
  near(labOf(look(1.2, 1.2, 1.2, [0, 0, 0]))[0], bright + 0.8 * (0.5 - bright), 1e-7);
  const dark = labOf([-0.2, -0.2, -0.2])[0];
  near(labOf(look(-0.2, -0.2, -0.2, [0, 0, 0]))[0], dark + 0.8 * (0.5 - dark), 1e-7);
});
