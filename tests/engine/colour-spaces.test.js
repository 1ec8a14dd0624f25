import { test } from "node:test";
import assert from "node:assert/strict";
import { near } from "./near.js";
import {
  clamp, spow, inv3, mul3, toXYZ, adapt, to709, from709, PRIM, WD65, WD60, WDCI, XYZ_709,
} from "../../lut-generator/engine/index.js";


const nearMatrix = (m, expected, tol) =>
  expected.forEach((row, r) => row.forEach((v, c) => near(m[r][c], v, tol, `[${r}][${c}]`)));

test("clamp and spow", () => {
  assert.equal(clamp(-1, 0, 1), 0);
  assert.equal(clamp(2, 0, 1), 1);
  assert.equal(clamp(0.3, 0, 1), 0.3);
  assert.ok(Number.isNaN(clamp(NaN, 0, 1)));
  assert.equal(spow(-8, 1 / 3), -Math.pow(8, 1 / 3));
  assert.equal(spow(4, 0.5), 2);
});

test("inv3 and mul3 give the identity for a matrix and its inverse", () => {
  const m = [[2, 1, 0.5], [0.3, 4, 1], [1, -1, 3]];
  nearMatrix(mul3(m, inv3(m)), [[1, 0, 0], [0, 1, 0], [0, 0, 1]], 1e-15);
});

test("toXYZ of Rec.709 is the published RGB-to-XYZ matrix", () => {
  nearMatrix(toXYZ(PRIM.rec709), [
    [0.4124, 0.3576, 0.1805],
    [0.2126, 0.7152, 0.0722],
    [0.0193, 0.1192, 0.9505],
  ], 1e-4);
  nearMatrix(mul3(XYZ_709, toXYZ(PRIM.rec709)), [[1, 0, 0], [0, 1, 0], [0, 0, 1]], 1e-15);
});

test("to709 of Rec.2020 is the published Rec.2020-to-Rec.709 matrix", () => {
  nearMatrix(to709("rec2020"), [
    [1.6605, -0.5876, -0.0728],
    [-0.1246, 1.1329, -0.0083],
    [-0.0182, -0.1006, 1.1187],
  ], 1e-4);
});

test("Bradford adaptation: identity for equal whites, applied for DCI and ACES whites", () => {
  assert.deepEqual(adapt(WD65, WD65), [[1, 0, 0], [0, 1, 0], [0, 0, 1]]);
  // The DCI white adapted to D65 lands on the D65 white.
  const [X, , Z] = [0.314 / 0.351, 1, (1 - 0.314 - 0.351) / 0.351];
  const m = adapt(WDCI, WD65);
  const out = m.map((r) => r[0] * X + r[1] + r[2] * Z);
  near(out[0], 0.3127 / 0.329, 1e-12);
  near(out[1], 1, 1e-12);
  near(out[2], (1 - 0.3127 - 0.329) / 0.329, 1e-12);
  // dcip3 differs from p3d65 only by the adaptation; ap1 is adapted from the ACES white.
  const dci = to709("dcip3"), p3 = to709("p3d65");
  assert.ok(Math.abs(dci[0][0] - p3[0][0]) > 1e-3);
  assert.notDeepEqual(adapt(WD60, WD65), [[1, 0, 0], [0, 1, 0], [0, 0, 1]]);
  nearMatrix(to709("ap1"), [
    [1.7051, -0.6218, -0.0833],
    [-0.1302, 1.1408, -0.0106],
    [-0.0240, -0.1290, 1.1530],
  ], 1e-3);
});

test("every row of every to709 sums to 1, and from709 inverts it", () => {
  for (const g of Object.keys(PRIM)) {
    const m = to709(g);
    for (const row of m) near(row[0] + row[1] + row[2], 1, 1e-12, g);
    nearMatrix(mul3(from709(g), m), [[1, 0, 0], [0, 1, 0], [0, 0, 1]], 1e-12);
  }
});
