import { test } from "node:test";
import assert from "node:assert/strict";
import { near } from "./near.js";
import {
  OUTPUTS, OUT, P, MIN, MOUT, setProfiles, encode, pqEnc, hlgEnc, to709, from709,
} from "../../lut-generator/engine/index.js";
import * as engine from "../../lut-generator/engine/index.js";


const srgb = (v) => (v <= 0.0031308 ? 12.92 * v : 1.055 * Math.pow(v, 1 / 2.4) - 0.055);
const g = Math.pow(0.5, 2.4); // linear light of working grey 0.5
const PQ_WHITE = pqEnc(203), PQ_CAP = pqEnc(1.25 * 203);
const HLG_WHITE = hlgEnc(0.2647), HLG_CAP = hlgEnc(1.2 * 0.2647);

// [id, black, white, grey 0.5, working 1.5 (above the caps)]
const CASES = [
  ["709_24", 0, 1, 0.5, 1],
  ["709_22", 0, 1, Math.pow(0.5, 2.4 / 2.2), 1],
  ["srgb", 0, 1, srgb(g), 1],
  ["dp3", 0, 1, srgb(g), 1],
  ["2020_24", 0, 1, 0.5, 1],
  ["p3_26", 0, 1, Math.pow(0.5, 2.4 / 2.6), 1],
  ["dci_26", 0, 1, Math.pow(0.5, 2.4 / 2.6), 1],
  ["2020_pq", pqEnc(0), PQ_WHITE, pqEnc(g * 203), PQ_CAP],
  ["2020_hlg", 0, HLG_WHITE, Math.sqrt(3 * g * 0.2647), HLG_CAP],
  ["p3_pq", pqEnc(0), PQ_WHITE, pqEnc(g * 203), PQ_CAP],
];

test("output table: ten outputs, three of them HDR", () => {
  assert.deepEqual(OUTPUTS.map(([group, rows]) => [group, rows.length]), [["SDR", 7], ["HDR", 3]]);
  assert.deepEqual(Object.keys(OUT), CASES.map((c) => c[0]));
  assert.deepEqual(Object.values(OUT).filter((o) => o.hdr).map((o) => o.id), ["2020_pq", "2020_hlg", "p3_pq"]);
  assert.equal(OUT.dci_26.name, "DCI-P3 · Gamma 2.6 (Kino, DCI-Weiß)");
});

test("encode at black, white, grey 0.5 and above 1 for every output", () => {
  for (const [id, black, white, grey, high] of CASES) {
    for (const [input, expected, what] of [[0, black, "black"], [1, white, "white"], [0.5, grey, "grey"], [1.5, high, "1.5"]]) {
      const o = encode([input, input, input], id);
      for (const v of o) near(v, expected, 1e-9, `${id} ${what}`);
    }
  }
  // The published figures behind them
  near(pqEnc(0), 7.31e-7, 0.01e-7);
  near(PQ_WHITE, 0.58, 0.005);
  near(PQ_CAP, 0.60, 0.01);
  near(HLG_WHITE, 0.75, 0.002);
  assert.ok(HLG_WHITE < 0.75);
  near(HLG_CAP, 0.79, 0.005);
});

test("PQ and HLG caps are reached at their working values and not before", () => {
  const pqTop = Math.pow(1.25, 1 / 2.4), hlgTop = Math.pow(1.2, 1 / 2.4);
  assert.ok(encode([pqTop - 0.01, 0, 0], "2020_pq")[0] < PQ_CAP);
  near(encode([pqTop, pqTop, pqTop], "2020_pq")[0], PQ_CAP, 1e-12);
  assert.ok(encode([hlgTop - 0.01, 0, 0], "2020_hlg")[0] < HLG_CAP);
  near(encode([hlgTop, hlgTop, hlgTop], "2020_hlg")[0], HLG_CAP, 1e-12);
});

test("curve branch points: HLG at 1/12, sRGB at 0.0031308", () => {
  assert.equal(hlgEnc(1 / 12), Math.sqrt(3 / 12));
  near(hlgEnc(1 / 12 + 1e-12), 0.5, 1e-9);
  const e = Math.pow(0.0031308, 1 / 2.4);
  near(encode([e, e, e], "srgb")[0], 12.92 * Math.pow(e, 2.4), 1e-15);
  near(12.92 * 0.0031308, 1.055 * Math.pow(0.0031308, 1 / 2.4) - 0.055, 1e-7);
});

test("gamut conversion: Rec.709 red inside Rec.2020, negatives clipped per channel", () => {
  const red = encode([1, 0, 0], "2020_24");
  const col = from709("rec2020").map((row) => Math.pow(row[0], 1 / 2.4));
  red.forEach((v, i) => near(v, col[i], 1e-12));
  near(red[0], 0.82, 0.005); near(red[1], 0.33, 0.005); near(red[2], 0.18, 0.005);
  const o = encode([-0.1, 0.5, 0.5], "709_24");
  assert.equal(o[0], 0);
  near(o[1], 0.5, 1e-12); near(o[2], 0.5, 1e-12);
  const w = encode([-0.1, 0.5, 0.5], "2020_24");
  [0.33, 0.48, 0.50].forEach((v, i) => near(w[i], v, 0.006));
});

test("DCI output maps the working white to R = G = B = 1 through the Bradford step", () => {
  for (const v of encode([1, 1, 1], "dci_26")) near(v, 1, 1e-12);
});

test("setProfiles recomputes both matrices; encode uses MOUT for the selected output", () => {
  try {
    P.out = "2020_pq";
    setProfiles();
    assert.deepEqual(engine.MOUT, from709("rec2020"));
    assert.deepEqual(engine.MIN, to709("sgamut3cine"));
    const before = engine.MOUT;
    P.prof = "709";
    setProfiles();
    assert.notEqual(engine.MOUT, before, "a profile change recomputes MOUT too");
    assert.deepEqual(engine.MIN, to709("rec709"));
    assert.deepEqual(engine.MOUT, from709("rec2020"));
    // encode reads MOUT for P.out; the same output id unselected computes its own matrix
    const a = encode([0.3, 0.6, 0.2], "2020_pq");
    P.out = "709_24";
    setProfiles();
    assert.deepEqual(encode([0.3, 0.6, 0.2], "2020_pq"), a);
  } finally {
    P.prof = "sg3c"; P.out = "709_24"; setProfiles();
  }
  assert.deepEqual(MIN, to709("sgamut3cine")); // the import binding is live
  assert.deepEqual(MOUT, from709("rec709"));
});
