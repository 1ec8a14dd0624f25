import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { near } from "./near.js";
import {
  V, DEF, HSL_COLORS, adjust, soft, hueDist, channelTables, adjustLinear,
} from "../../lut-generator/engine/index.js";


beforeEach(() => Object.assign(V, DEF));

test("slider defaults: 46 keys, the fixed ones first, then h_/s_/l_ per colour range", () => {
  const keys = Object.keys(DEF);
  assert.equal(keys.length, 46);
  assert.deepEqual(keys.slice(0, 4), ["str", "con", "col", "skin"]);
  assert.equal(keys[21], "gBal");
  assert.deepEqual(keys.slice(22, 25), ["h_red", "s_red", "l_red"]);
  assert.equal(keys[45], "l_magenta");
  assert.deepEqual(HSL_COLORS.map((c) => c.hue), [22, 55, 100, 140, 195, 255, 295, 340]);
  assert.ok(Object.isFrozen(DEF));
  assert.deepEqual(V, DEF);
});

test("soft and hueDist", () => {
  assert.equal(soft(0.5), 0.5);
  assert.equal(soft(-2), -2);
  near(soft(1), 0.8 + 0.2 * (1 - Math.exp(-1)), 1e-15);
  assert.ok(soft(2) < 1 && soft(2) > 0.999);
  assert.equal(hueDist(10, 350), 20);
  assert.equal(hueDist(0, 180), 180);
  assert.equal(hueDist(390, 58), 28);
});

test("defaults return the input up to the OKLab round trip", () => {
  for (const c of [[0.5, 0.5, 0.5], [0.8, 0.4, 0.2], [0.3, 0.6, 0.9]]) {
    adjust(c.slice()).forEach((v, i) => near(v, c[i], 5e-6));
  }
  const red = adjust([1, 0, 0]);
  near(red[0], 1, 1e-5);
  for (const v of red.slice(1)) assert.ok(v < 0 && v > -1e-3);
});

// [slider values, input colour, expected (each to two decimals)]
const EXAMPLES = [
  [{ temp: 100 }, [0.5, 0.5, 0.5], [0.54, 0.49, 0.45]],
  [{ temp: -100 }, [0.5, 0.5, 0.5], [0.46, 0.50, 0.55]],
  [{ tint: 100 }, [0.5, 0.5, 0.5], [0.52, 0.49, 0.52]],
  [{ exp: 1 }, [1, 1, 1], Array(3).fill(Math.pow(soft(Math.pow(2, 0.1)), 1 / 2.4))],
  [{ contrast: 100 }, [0.5, 0.5, 0.5], [0.55, 0.55, 0.55]],
  [{ contrast: 100 }, [0.25, 0.25, 0.25], [0.16, 0.16, 0.16]],
  [{ hi: 100 }, [0.5, 0.5, 0.5], [0.56, 0.56, 0.56]],
  [{ sh: 100 }, [0.5, 0.5, 0.5], [0.51, 0.51, 0.51]],
  [{ wh: 100 }, [1, 1, 1], [1.15, 1.15, 1.15]],
  [{ bl: 100 }, [0, 0, 0], Array(3).fill(Math.pow(0.1, 3 / 2.4))],
  [{ fade: 100 }, [0, 0, 0], Array(3).fill(Math.pow(0.12, 3 / 2.4))],
  [{ fade: 100 }, [1, 1, 1], [1, 1, 1]],
  [{ gsA: 100 }, [0, 0, 0], [-0.02, 0.01, 0.02]],
  [{ ghA: 100 }, [1, 1, 1], [1.14, 0.95, 0.89]],
  [{ gmA: 100 }, [0.5, 0.5, 0.5], [0.60, 0.47, 0.42]],
  [{ gBal: 100, gsA: 100 }, [0.5, 0.5, 0.5], [0.5, 0.5, 0.5]],
  [{ gBal: -100, gsA: 100 }, [0.2, 0.2, 0.2], [-0.09, 0.23, 0.24]],
  [{ h_red: 100 }, [1, 0, 0], [0.96, 0.28, -0.35]],
  [{ s_red: -100 }, [1, 0, 0], [0.65, 0.53, 0.51]],
  [{ l_red: 100 }, [1, 0, 0], [1.14, 0.32, 0.25]],
  [{ l_red: 100 }, [0.5, 0.5, 0.5], [0.5, 0.5, 0.5]],
  [{ sat: -100 }, [1, 0, 0], [0.56, 0.56, 0.56]],
  [{ sat: 100 }, [0.6, 0.5, 0.4], [0.67, 0.47, 0.25]],
  [{ vib: 100 }, [0.6, 0.5, 0.4], [0.63, 0.49, 0.34]],
  [{ vib: 100 }, [0.5, 0.5, 0.6], [0.49, 0.49, 0.67]],
];

test("adjust examples", () => {
  for (const [values, input, expected] of EXAMPLES) {
    Object.assign(V, DEF, values);
    const out = adjust(input.slice());
    expected.forEach((v, i) => near(out[i], v, 0.0051, `${JSON.stringify(values)} on ${input} [${i}]`));
  }
});

test("exposure: one stop on grey, the shoulder only when exposure is set", () => {
  V.exp = 10;
  for (const v of adjust([0.5, 0.5, 0.5])) near(v, 0.5 * Math.pow(2, 1 / 2.4), 1e-6);
  for (const v of adjust([1, 1, 1])) assert.ok(v < 1 && v > 0.99);
  V.exp = -10;
  for (const v of adjust([0.5, 0.5, 0.5])) near(v, 0.5 * Math.pow(2, -1 / 2.4), 1e-6);
  V.exp = 0;
  for (const v of adjust([1, 1, 1])) near(v, 1, 1e-6);
});

test("a grading amount of 0 leaves the colour as at the defaults, whatever the hue", () => {
  const ref = adjust([0.3, 0.5, 0.7]);
  Object.assign(V, { gsH: 10, gmH: 100, ghH: 300 });
  assert.deepEqual(adjust([0.3, 0.5, 0.7]), ref);
});

test("vibrance leaves high-chroma red as at the defaults", () => {
  const ref = adjust([1, 0, 0]);
  V.vib = 100;
  assert.deepEqual(adjust([1, 0, 0]), ref);
});

test("the look keys play no part in adjust", () => {
  const ref = adjust([0.3, 0.5, 0.7]);
  Object.assign(V, { str: 0, con: 0, col: 150, skin: 0 });
  assert.deepEqual(adjust([0.3, 0.5, 0.7]), ref);
});

test("adjust through the per-byte channel tables equals adjust itself, number for number", () => {
  // The channel steps each in turn and together: white balance, tint, exposure (with the shoulder).
  for (const values of [{}, { temp: 40 }, { tint: -25, sat: 30 }, { exp: 12 }, { temp: -60, tint: 10, exp: -7, hi: 30 }]) {
    Object.assign(V, DEF, values);
    const [red, green, blue] = channelTables();
    for (let v = 0; v < 256; v++) {
      const [r, g, b] = [v, (v * 7 + 3) % 256, 255 - v];
      const want = adjust([r / 255, g / 255, b / 255]);
      assert.deepEqual(adjustLinear(red[r], green[g], blue[b], [0, 0, 0]), want, `${JSON.stringify(values)} at ${v}`);
    }
  }
});
