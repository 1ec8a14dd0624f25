import { test } from "node:test";
import assert from "node:assert/strict";
import { near } from "./near.js";
import {
  toLab, fromLab, analyse, mergeRefs, lCurve, P, setProfiles, setAnalysis, getAnalysis,
} from "../../lut-generator/engine/index.js";
import * as engine from "../../lut-generator/engine/index.js";


const lab = (r, g, b) => toLab(r, g, b, [0, 0, 0]);

test("toLab: black, white, sRGB red, and odd symmetry", () => {
  assert.deepEqual(lab(0, 0, 0), [0, 0, 0]);
  const w = lab(1, 1, 1);
  near(w[0], 1 - 6.5e-9, 1e-10);
  assert.ok(Math.abs(w[1]) < 1e-7 && Math.abs(w[2]) < 1e-7);
  const red = lab(1, 0, 0);
  [0.62796, 0.22486, 0.12585].forEach((v, i) => near(red[i], v, 1e-4));
  assert.deepEqual(lab(-1, -1, -1), w.map((v) => -v));
});

test("fromLab(toLab(c)): residue near 0, tiny elsewhere", () => {
  const back = fromLab(...lab(1, 1, 0), [0, 0, 0]);
  near(back[0], 1, 1e-6); near(back[1], 1, 1e-6);
  near(back[2], -1.35e-3, 0.01e-3);
  for (const c of [[0.5, 0.5, 0.5], [0.9, 0.3, 0.1], [0.07, 0.8, 0.4], [-0.5, 0.2, 0.7]]) {
    const r = fromLab(...lab(...c), [0, 0, 0]);
    c.forEach((v, i) => near(r[i], v, 3e-6, `${c}`));
  }
});

function solid(w, h, rgb, alpha = 255) {
  const px = new Uint8ClampedArray(w * h * 4);
  for (let i = 0; i < px.length; i += 4) px.set([...rgb, alpha], i);
  return px;
}

test("analyse of a one-colour image", () => {
  const st = analyse(solid(10, 10, [204, 153, 102]), false);
  const L = lab(204 / 255, 153 / 255, 102 / 255)[0];
  near(L, 0.70, 0.01);
  assert.equal(st.cdf[179], 0);
  assert.equal(st.cdf[180], 1);
  assert.equal(st.cdf[255], 1);
  for (const band of st.bands) {
    near(band.a, st.bands[0].a, 1e-12);
    near(band.b, st.bands[0].b, 1e-12);
    near(band.sd, 1e-3, 1e-12);
  }
  near(st.bands[0].a, 0.04, 0.01);
  near(st.bands[0].b, 0.09, 0.01);
});

test("analyse: band means blend towards the global ones below a 4 % share", () => {
  // Half dark blue-ish, half bright orange: each band mixes its own and the global means.
  const px = new Uint8ClampedArray(200 * 4);
  for (let i = 0; i < 100; i++) px.set([20, 30, 90, 255], i * 4);
  for (let i = 100; i < 200; i++) px.set([240, 170, 90, 255], i * 4);
  const st = analyse(px, false);
  near(st.cdf[127], 0.5, 1e-12);
  assert.ok(st.bands[0].b < 0 && st.bands[4].b > 0, "dark band blue, bright band orange");
  assert.ok(st.bands[0].sd >= 1e-3);
  // alpha is never read
  const clear = px.slice();
  for (let i = 3; i < clear.length; i += 4) clear[i] = 0;
  assert.deepEqual(analyse(clear, false), st);
});

test("analyse with isLog decodes through the selected profile; 709 leaves the values as they are", () => {
  const px = solid(4, 4, [120, 110, 100]);
  try {
    P.prof = "709"; setProfiles();
    assert.deepEqual(analyse(px, true), analyse(px, false));
    P.prof = "sg3c"; setProfiles();
    assert.notDeepEqual(analyse(px, true), analyse(px, false));
  } finally {
    P.prof = "sg3c"; setProfiles();
  }
});

test("mergeRefs: equal pixel counts, larger parts sampled evenly", () => {
  const a = new Uint8ClampedArray(100 * 100 * 4).map((_, i) => i % 251);
  const b = new Uint8ClampedArray(200 * 200 * 4).map((_, i) => (i * 7) % 253);
  const m = mergeRefs([a, b]);
  assert.equal(m.length, 2 * 100 * 100 * 4);
  assert.deepEqual(m.subarray(0, a.length), a);
  for (const i of [0, 1, 2, 5000, 9999]) {
    assert.deepEqual(m.subarray(a.length + i * 4, a.length + i * 4 + 4), b.subarray(i * 16, i * 16 + 4));
  }
  assert.deepEqual(mergeRefs([a]), a);
  assert.deepEqual(mergeRefs([a, a]), Uint8ClampedArray.from([...a, ...a]));
});

const cdfAt = (bin) => ({ cdf: Array.from({ length: 256 }, (_, i) => (i >= bin ? 1 : 0)) });

test("lCurve: equal statistics give the identity away from the ends", () => {
  const st = { cdf: Array.from({ length: 256 }, (_, i) => (i + 1) / 256) };
  const c = lCurve(st, st);
  for (let i = 13; i <= 242; i++) near(c[i], i / 255, 1e-12, `entry ${i}`);
  near(c[0], 2 / 255, 0.3 / 255);
  near(c[255], 1 - 2 / 255, 0.3 / 255);
  for (let i = 1; i < 256; i++) assert.ok(c[i] >= c[i - 1]);
});

test("lCurve: dark still onto bright references is held by the limit", () => {
  const c = lCurve(cdfAt(26), cdfAt(230));
  for (let i = 0; i <= 13; i++) assert.equal(c[i], 0, `entry ${i}`);
  for (let i = 25; i <= 166; i++) near(c[i], i / 255 + 0.25, 1e-12, `entry ${i}`);
  for (let i = 167; i < 256; i++) near(c[i], 230 / 255, 1e-12, `entry ${i}`);
  for (let i = 0; i < 256; i++) {
    assert.ok(c[i] >= 0 && c[i] <= 1 && Math.abs(c[i] - i / 255) <= 0.25 + 1e-15);
  }
});

test("setAnalysis replaces the results the look reads", () => {
  const st = analyse(solid(2, 2, [10, 20, 30]), false);
  setAnalysis(st, null, null);
  assert.equal(engine.refStats, st);
  assert.deepEqual(getAnalysis(), { refStats: st, srcStats: null, curve: null });
  setAnalysis(null, null, null);
  assert.equal(engine.refStats, null);
});
