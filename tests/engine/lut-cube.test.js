import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import {
  P, V, DEF, IN, OUT, setProfiles, setAnalysis, analyse, lCurve, buildLUT, applyLUT,
  ascii, cubeText, cubeFileName, pqEnc, hlgEnc, cubeHeader, cubeLines, latticePlanes,
  takeSnapshot, useSnapshot, baseRGB, look, adjust, encode, clamp, latticeEntries,
} from "../../lut-generator/engine/index.js";

// Exact six-decimal text of a 32-bit float in 0..1, rounded half up, computed with integers only.
function sixDecimals(f) {
  const view = new DataView(new ArrayBuffer(4));
  view.setFloat32(0, f);
  const bits = view.getUint32(0) & 0x7fffffff;
  const exp = bits >>> 23, frac = bits & 0x7fffff;
  const mant = BigInt(exp === 0 ? frac : frac | 0x800000);
  const shift = BigInt(150 - (exp === 0 ? 1 : exp)); // value = mant / 2^shift
  const scaled = mant * 1000000n * 2n + (1n << shift); // 2·(value·1e6) + 1, over 2^shift
  const n = scaled / (2n << shift); // floor(value·1e6 + 1/2)
  return (n / 1000000n) + "." + String(n % 1000000n).padStart(6, "0");
}

const dataLines = (text) => text.split("\n").slice(8, -1);

function latticeOf(values) {
  const N = Math.round(Math.cbrt(values.length / 3));
  return [N, Float32Array.from(values)];
}

beforeEach(() => {
  P.prof = "sg3c"; P.out = "709_24"; setProfiles();
  Object.assign(V, DEF);
  setAnalysis(null, null, null);
});

test("six decimals: the float's exact value rounded half up", () => {
  const special = [0, -0, 1, 1 / 128, 3 / 128, 1 / 256, pqEnc(0), 0.9999995, 0.0000005, 0.5, 0.1234565,
    0.0000004999, 0.9999994, 0.3, 0.7, 0.001, 0.999999, 0.0078125, 0.015625 + 2 ** -24];
  const random = Array.from({ length: 3000 - special.length }, (_, i) => ((i * 0.6180339887498949) % 1) ** 3);
  const values = [...special, ...random].slice(0, 3000);
  const [N, lattice] = latticeOf(values);
  const lines = dataLines(cubeText(lattice, N, IN.sg3c, OUT["709_24"], ""));
  assert.equal(lines.length, 1000);
  const printed = lines.flatMap((l) => l.split(" "));
  printed.forEach((s, i) => assert.equal(s, sixDecimals(lattice[i]), `value ${lattice[i]}`));
  assert.deepEqual(printed.slice(0, 7),
    ["0.000000", "0.000000", "1.000000", "0.007813", "0.023438", "0.003906", "0.000001"]);
});

test("slabs of blue planes and their data lines, put side by side, give the whole lattice and text", () => {
  setAnalysis(analyse(new Uint8ClampedArray([200, 120, 60, 255, 30, 60, 90, 255]), false), null, null);
  V.sat = 25;
  for (const [prof, out] of [["logc3", "2020_hlg"], ["709", "dci_26"]]) {
    P.prof = prof; P.out = out; setProfiles();
    const N = 17, whole = buildLUT(N, out);
    const slabs = [[0, 5], [5, 6], [6, 17]].map(([from, to]) => latticePlanes(N, out, from, to));
    const joined = Float32Array.from(slabs.flatMap((s) => [...s]));
    assert.deepEqual(new Uint32Array(joined.buffer), new Uint32Array(whole.buffer), prof);
    const text = cubeText(whole, N, IN[prof], OUT[out], "Abend");
    const bytes = Buffer.concat([Buffer.from(cubeHeader(N, IN[prof], OUT[out], "Abend")), ...slabs.map((part) => cubeLines(part))]);
    assert.equal(bytes.toString("latin1"), text, prof);
  }
});

test("a lattice follows its snapshot, whatever the live state, and leaves the live state alone", () => {
  V.exp = 10;
  const snap = takeSnapshot();
  const want = buildLUT(17, "709_24");
  // The profile changed without its gamut matrix, and a slider moved: the snapshot still rules.
  P.prof = "vlog";
  V.exp = -20;
  const got = buildLUT(17, "709_24", snap);
  assert.deepEqual(new Uint32Array(got.buffer), new Uint32Array(want.buffer));
  assert.deepEqual([P.prof, V.exp], ["vlog", -20]);
  // Without a snapshot the live state is taken, its gamut matrix rebuilt: vlog's own lattice.
  const live = buildLUT(17, "709_24");
  setProfiles();
  const clean = buildLUT(17, "709_24");
  assert.deepEqual(new Uint32Array(live.buffer), new Uint32Array(clean.buffer));
  assert.notDeepEqual(new Uint32Array(live.buffer), new Uint32Array(want.buffer));
  useSnapshot(snap);
  assert.deepEqual([P.prof, V.exp], ["sg3c", 10]);
});

test("the worked .cube example, byte for byte in its header and layout", () => {
  setAnalysis(null, analyse(new Uint8ClampedArray([90, 100, 110, 255]), true), null);
  const lattice = buildLUT(33, P.out);
  const text = cubeText(lattice, 33, IN[P.prof], OUT[P.out], "   ");
  const lines = text.split("\n");
  assert.deepEqual(lines.slice(0, 8).filter((_, i) => i !== 2), [
    "# Cadrelle - Nimbra LUT Generator",
    "# Input: Sony S-Log3  S-Gamut3.Cine - Output: Rec.709  Gamma 2.4 (Standard)",
    'TITLE "Cadrelle Look"',
    "LUT_3D_SIZE 33",
    "DOMAIN_MIN 0.0 0.0 0.0",
    "DOMAIN_MAX 1.0 1.0 1.0",
    "",
  ]);
  assert.match(lines[2], /^# [\x20-\x7e]*20\d\d[\x20-\x7e]*$/);
  const header = lines.slice(0, 8).join("\n").length + 1;
  assert.equal(text.length, header + 27 * 33 ** 3);
  assert.ok(text.endsWith("1.000000 1.000000 1.000000\n"));
  assert.ok(!text.includes("\r"));
  assert.ok(/^[\x20-\x7e\n]*$/.test(text));
  const data = dataLines(text);
  assert.equal(data.length, 33 ** 3);
  for (const line of data) assert.match(line, /^[01]\.\d{6} [01]\.\d{6} [01]\.\d{6}$/);
  assert.equal(data[0], "0.000000 0.000000 0.000000");
  assert.equal(data[1], "0.000000 0.000000 0.000000");
  assert.equal(cubeFileName("   ", IN[P.prof], OUT[P.out], 33), "QV_Cadrelle_Look_SLog3-SGamut3Cine_to_Rec709_33.cube");
});

test("buildLUT ends for the HDR outputs", () => {
  setAnalysis(null, analyse(new Uint8ClampedArray([90, 100, 110, 255]), true), null);
  const f = (v) => sixDecimals(Math.fround(v));
  for (const [out, first, last] of [
    ["2020_pq", f(pqEnc(0)), f(pqEnc(203))],
    ["2020_hlg", "0.000000", f(hlgEnc(0.2647))],
  ]) {
    P.out = out; setProfiles();
    const data = dataLines(cubeText(buildLUT(17, P.out), 17, IN[P.prof], OUT[P.out], ""));
    assert.equal(data[0], [first, first, first].join(" "), out);
    assert.equal(data.at(-1), [last, last, last].join(" "), out);
    assert.equal(first === "0.000000" || first === "0.000001", true);
  }
});

test("buildLUT: storage order and clamping; profile 709 repeats the lattice points", () => {
  P.prof = "709"; setProfiles();
  const N = 5, lut = buildLUT(N, "709_24");
  assert.equal(lut.length, N ** 3 * 3);
  for (const v of lut) assert.ok(v >= 0 && v <= 1);
  for (let bi = 0; bi < N; bi++) for (let gi = 0; gi < N; gi++) for (let ri = 0; ri < N; ri++) {
    const i = ((bi * N + gi) * N + ri) * 3;
    [ri, gi, bi].forEach((idx, c) => assert.ok(Math.abs(lut[i + c] - idx / (N - 1)) < 5e-3));
  }
  assert.equal(dataLines(cubeText(lut, N, IN["709"], OUT["709_24"], "")).at(-1), "1.000000 1.000000 1.000000");
});

test("the lattice depends only on the state at the call", () => {
  Object.assign(V, { exp: 5, sat: 20, gmA: 30 });
  const a = buildLUT(9, "709_24");
  assert.deepEqual(buildLUT(9, "709_24"), a);
  V.sat = 0;
  assert.notDeepEqual(buildLUT(9, "709_24"), a);
});

// Entry e of the lattice as the pipeline gives it for that one point, stage by stage.
function pointThroughPipeline(N, outId, e) {
  const top = N - 1, c = [0, 0, 0];
  baseRGB((e % N) / top, (Math.floor(e / N) % N) / top, Math.floor(e / (N * N)) / top, c);
  look(c[0], c[1], c[2], c);
  encode(adjust(c), outId);
  return Float32Array.from(c, (v) => clamp(v, 0, 1));
}

test("every entry is its point through the pipeline, whatever lattices of other sizes and states came before", () => {
  const px = new Uint8ClampedArray([200, 120, 60, 255, 30, 60, 90, 255, 240, 200, 180, 255, 10, 10, 12, 255]);
  const stats = analyse(px, true);
  // In turn: sizes and profiles switch back and forth, the analysis and sliders change in between.
  const states = [
    [9, "sg3c", "709_24", null, {}],
    [9, "logc3", "2020_pq", [stats, stats], { skin: 80, sat: 30 }],
    [5, "logc3", "2020_pq", [stats, null], { temp: 20, exp: -5 }],
    [9, "sg3c", "709_24", [stats, stats], { con: 40, vib: 50 }],
    [9, "709", "dci_26", [stats, null], { h_red: 30, fade: 10 }],
    [5, "sg3c", "709_24", null, {}],
  ];
  for (const [N, prof, out, analysis, values] of states) {
    P.prof = prof; P.out = out; setProfiles();
    Object.assign(V, DEF, values);
    setAnalysis(analysis?.[0], analysis?.[1], analysis ? lCurve(analysis[0], analysis[0]) : null);
    const lut = buildLUT(N, out);
    const mask = new Uint8Array(N ** 3).map((_, e) => e % 3 === 0);
    const masked = latticeEntries(N, out, 0, N ** 3, mask);
    for (let e = 0; e < N ** 3; e++) {
      const want = pointThroughPipeline(N, out, e);
      assert.deepEqual(lut.subarray(3 * e, 3 * e + 3), want, `${N} ${prof} entry ${e}`);
      assert.deepEqual(masked.subarray(3 * e, 3 * e + 3), e % 3 === 0 ? want : new Float32Array(3), `${N} masked ${e}`);
    }
  }
});

function identityLattice(N) {
  const lut = new Float32Array(N ** 3 * 3);
  for (let bi = 0; bi < N; bi++) for (let gi = 0; gi < N; gi++) for (let ri = 0; ri < N; ri++) {
    lut.set([ri / (N - 1), gi / (N - 1), bi / (N - 1)], ((bi * N + gi) * N + ri) * 3);
  }
  return lut;
}

test("applyLUT: identity, the lattice ends, opaque output", () => {
  const src = new Uint8ClampedArray(256 * 4);
  for (let v = 0; v < 256; v++) src.set([v, 255 - v, (v * 37) % 256, v % 2 ? 0 : 128], v * 4);
  const dst = new Uint8ClampedArray(src.length);
  applyLUT(identityLattice(33), 33, src, dst);
  for (let i = 0; i < src.length; i += 4) {
    assert.deepEqual([...dst.subarray(i, i + 3)], [...src.subarray(i, i + 3)]);
    assert.equal(dst[i + 3], 255);
  }
  // 255 reads the top entry exactly, 0 the bottom one
  const lut = new Float32Array(2 ** 3 * 3).fill(0.5);
  lut.set([0.25, 0.125, 0.375], 0);
  lut.set([0.875, 0.75, 0.625], 21);
  const out = new Uint8ClampedArray(8);
  applyLUT(lut, 2, new Uint8ClampedArray([0, 0, 0, 0, 255, 255, 255, 0]), out);
  assert.deepEqual([...out], [64, 32, 96, 255, 223, 191, 159, 255]);
});

test("ascii folding", () => {
  for (const [text, folded] of [
    ["Straße Süd", "Strasse Sued"],
    ["ÄÖÜäöü", "AeOeUeaeoeue"],
    ["Café", "Caf"],
    ['Say "hi"', "Say 'hi'"],
    ["a · b", "a  b"],
    ["中文", ""],
    ["x😀y", "xy"],
    ["DCI-P3 · Gamma 2.6 (Kino, DCI-Weiß)", "DCI-P3  Gamma 2.6 (Kino, DCI-Weiss)"],
  ]) assert.equal(ascii(text), folded, text);
});

test("file names and TITLE from look names", () => {
  const fileOf = (name) => cubeFileName(name, IN.sg3c, OUT["709_24"], 33);
  const titleOf = (name) => cubeText(new Float32Array(24), 2, IN.sg3c, OUT["709_24"], name).split("\n")[3];
  for (const [name, title, file] of [
    ["Straße Süd", 'TITLE "Strasse Sued"', "QV_Strasse_Sued_SLog3-SGamut3Cine_to_Rec709_33.cube"],
    ['My "Look"', "TITLE \"My 'Look'\"", "QV_My_Look__SLog3-SGamut3Cine_to_Rec709_33.cube"],
    ["a  b", 'TITLE "a  b"', "QV_a_b_SLog3-SGamut3Cine_to_Rec709_33.cube"],
    ["v1.2-final_x", 'TITLE "v1.2-final_x"', "QV_v1_2-final_x_SLog3-SGamut3Cine_to_Rec709_33.cube"],
    ["中文", 'TITLE ""', "QV__SLog3-SGamut3Cine_to_Rec709_33.cube"],
    ["  Teal  ", 'TITLE "Teal"', "QV_Teal_SLog3-SGamut3Cine_to_Rec709_33.cube"],
  ]) {
    assert.equal(titleOf(name), title, name);
    assert.equal(fileOf(name), file, name);
  }
  assert.equal(cubeFileName("x", IN["709"], OUT.p3_pq, 65), "QV_x_Rec709_to_P3D65-PQ_65.cube");
});

test("input/output comment line: DCI label and the 709 profile with its group name", () => {
  const line2 = (prof, out) => cubeText(new Float32Array(24), 2, IN[prof], OUT[out], "").split("\n")[1];
  assert.equal(line2("sg3c", "dci_26"),
    "# Input: Sony S-Log3  S-Gamut3.Cine - Output: DCI-P3  Gamma 2.6 (Kino, DCI-Weiss)");
  assert.equal(line2("709", "709_24"),
    "# Input: Ohne Log Rec.709 (schon normal, nur Look) - Output: Rec.709  Gamma 2.4 (Standard)");
});
