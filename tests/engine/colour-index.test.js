import { test } from "node:test";
import assert from "node:assert/strict";
import {
  P, V, DEF, setProfiles, buildLUT, latticePlanes, latticeEntries, applyLUT,
  indexColours, spreadColours, latticeMask, sortByCell,
} from "../../lut-generator/engine/index.js";

// RGBA pixels of a few colours repeated, with an alpha that varies.
function picture() {
  const colours = [[0, 0, 0], [255, 255, 255], [12, 200, 7], [255, 0, 128], [12, 200, 8]];
  const px = new Uint8ClampedArray(40 * 4);
  for (let p = 0; p < 40; p++) px.set([...colours[(p * 7) % 5], p * 6], p * 4);
  return px;
}

test("distinct colours, spread back to the pixels, give the picture (opaque)", () => {
  const px = picture();
  const { colours, index } = indexColours(px);
  assert.equal(colours.length, 5 * 4);
  assert.deepEqual([...colours.slice(0, 4)], [0, 0, 0, 255], "in order of first appearance");
  const back = new Uint8ClampedArray(px.length);
  spreadColours(colours, index, back);
  const opaque = px.map((v, i) => (i % 4 === 3 ? 255 : v));
  assert.deepEqual(back, opaque);
});

test("the lattice mask holds every entry the trilinear pass reads for the colours", () => {
  const N = 17;
  const full = Float32Array.from({ length: N ** 3 * 3 }, (_, i) => ((i * 0.618034) % 1));
  // A spread of colours with the edge bytes 0 and 255 and the cell borders in between.
  const px = new Uint8ClampedArray(3000 * 4);
  for (let p = 0; p < 3000; p++) {
    px.set([(p * 37) % 256, p % 2 ? 255 : (p * 11) % 256, p % 3 ? 0 : (p * 101) % 256, 255], p * 4);
  }
  const { colours } = indexColours(px);
  const mask = latticeMask(colours, N);
  // Entries outside the mask get a value no real entry has: the results must not change.
  const poisoned = full.map((v, i) => (mask[Math.floor(i / 3)] ? v : 7));
  const want = new Uint8ClampedArray(colours.length), got = new Uint8ClampedArray(colours.length);
  applyLUT(full, N, colours, want);
  applyLUT(poisoned, N, colours, got);
  assert.deepEqual(got, want);
  assert.ok(mask.includes(0), "the mask leaves entries out");
  // One colour reads the eight corners of its cell; 255 reads the top cell.
  const one = latticeMask(new Uint8ClampedArray([255, 0, 255, 255]), N);
  const e = (r, g, b) => (b * N + g) * N + r;
  const flagged = [...one.keys()].filter((i) => one[i]);
  assert.deepEqual(flagged, [e(15, 0, 15), e(16, 0, 15), e(15, 1, 15), e(16, 1, 15),
    e(15, 0, 16), e(16, 0, 16), e(15, 1, 16), e(16, 1, 16)].sort((a, b) => a - b));
});

test("a masked lattice holds buildLUT's values at the flagged entries and 0 elsewhere", () => {
  P.prof = "clog3"; setProfiles();
  Object.assign(V, DEF, { sat: 20, temp: -15 });
  try {
    const N = 9;
    const mask = latticeMask(new Uint8ClampedArray([10, 200, 90, 255, 250, 250, 3, 255]), N);
    const whole = buildLUT(N, "709_24");
    const masked = latticePlanes(N, "709_24", 0, N, mask);
    for (let i = 0; i < whole.length; i++) {
      assert.ok(Object.is(masked[i], mask[Math.floor(i / 3)] ? whole[i] : 0), `entry ${i / 3 | 0}`);
    }
  } finally {
    P.prof = "sg3c"; setProfiles();
    Object.assign(V, DEF);
  }
});

// A picture of many colours spread over the whole cube, with the edge bytes 0 and 255.
function spreadPicture(count) {
  const px = new Uint8ClampedArray(count * 4);
  for (let p = 0; p < count; p++) px.set([(p * 37) % 256, p % 5 ? (p * 11) % 256 : 255, p % 7 ? (p * 101) % 256 : 0, 255], p * 4);
  return px;
}

test("colours sorted by cell keep every pixel's colour and run in cell order", () => {
  const N = 9;
  const px = spreadPicture(2000);
  const { colours, index } = indexColours(px);
  const before = new Uint8ClampedArray(px.length);
  spreadColours(colours, index, before);
  sortByCell(colours, index, N);
  const after = new Uint8ClampedArray(px.length);
  spreadColours(colours, index, after);
  assert.deepEqual(after, before);
  const cell = (v) => Math.min(N - 2, Math.trunc((v / 255) * (N - 1)));
  const key = (k) => (cell(colours[4 * k + 2]) * (N - 1) + cell(colours[4 * k + 1])) * (N - 1) + cell(colours[4 * k]);
  for (let k = 1; k < colours.length / 4; k++) assert.ok(key(k - 1) <= key(k), `colour ${k}`);
});

test("runs of entries, whole or masked, put side by side equal buildLUT's, bit for bit", () => {
  P.prof = "logc3"; setProfiles();
  Object.assign(V, DEF, { sat: 25, temp: 10, con: 30 });
  try {
    const N = 9;
    const whole = buildLUT(N, "709_24");
    const { colours } = indexColours(spreadPicture(600));
    const mask = latticeMask(colours, N);
    // Runs cut in the middle of rows and planes, put side by side.
    const cuts = [0, 1, 40, 41, 300, N ** 3];
    for (const m of [null, mask]) {
      const joined = new Float32Array(whole.length);
      for (let k = 0; k + 1 < cuts.length; k++) joined.set(latticeEntries(N, "709_24", cuts[k], cuts[k + 1], m), cuts[k] * 3);
      const want = m === null ? whole : latticePlanes(N, "709_24", 0, N, m);
      assert.deepEqual(new Uint32Array(joined.buffer), new Uint32Array(want.buffer), m ? "masked" : "whole");
    }
    // The masked lattice gives the colours exactly what the whole one gives.
    const got = new Uint8ClampedArray(colours.length), want = new Uint8ClampedArray(colours.length);
    applyLUT(latticePlanes(N, "709_24", 0, N, mask), N, colours, got);
    applyLUT(whole, N, colours, want);
    assert.deepEqual(got, want);
  } finally {
    P.prof = "sg3c"; setProfiles();
    Object.assign(V, DEF);
  }
});
