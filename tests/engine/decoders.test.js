import { test } from "node:test";
import assert from "node:assert/strict";
import { near } from "./near.js";
import {
  LOG, legal, slog, tone, baseRGB, P, setProfiles, INPUTS, IN, PRIM,
} from "../../lut-generator/engine/index.js";


// The value each decoder must give at exactly its branch point: the upper (log) branch for the
// curves compared with ≥ or <, the lower (linear) branch for those compared with ≤ or >.
const BRANCH_POINTS = [
  ["slog3", 171.2102946929 / 1023, (x) => Math.pow(10, (x * 1023 - 420) / 261.5) * 0.19 - 0.01],
  ["nlog", 452 / 1023, (x) => Math.exp((x * 1023 - 619) / 150)],
  ["vlog", 0.181, (x) => Math.pow(10, (x - 0.598206) / 0.241514) - 0.00873],
  ["flog", 0.100537775223865, (x) => Math.pow(10, (x - 0.790453) / 0.344676) / 0.555556 - 0.009468 / 0.555556],
  ["flog2", 0.100686685370811, (x) => Math.pow(10, (x - 0.384316) / 0.245281) / 5.555556 - 0.064829 / 5.555556],
  ["log3g10", 0, (x) => (Math.pow(10, x / 0.224282) - 1) / 155.975327 - 0.01],
  ["bmdfilm5", 0.005 * 8.283605932402494 + 0.09246575342465753,
    (x) => Math.exp((x - 0.5300133392291939) / 0.08692876065491224) - 0.005494072432257808],
  ["applelog", 47.28711236 * ((0.01 + 0.05641088) * (0.01 + 0.05641088)), (x) => Math.pow(2, (x - 0.69336945) / 0.08550479) - 0.00964052],
  ["logc3", 0.149658, (x) => (x - 0.092809) / 5.367655],
  ["dlog", 0.14, (x) => (x - 0.0929) / 6.025],
  ["llog", 0.138, (x) => (x - 0.09) / 8],
  ["acescct", 0.155251141552511, (x) => (x - 0.0729055341958355) / 10.5402377416545],
  ["hlg", 0.5, () => (0.25 / 3) * 3.75],
];

test("decoders take the stated branch at exactly their branch point", () => {
  for (const [key, x, branch] of BRANCH_POINTS) {
    assert.equal(LOG[key](x), branch(x), key);
  }
});

// The next double above v.
function nextUp(v) {
  const f = new Float64Array([v]);
  new BigInt64Array(f.buffer)[0] += 1n;
  return f[0];
}

test("slog and clog3 branch points in legal-range terms", () => {
  // slog: the log branch at its threshold, the linear branch just below
  near(slog(0.0300012228519), Math.pow(10, (0.0300012228519 - 0.616596 - 0.03) / 0.432699) - 0.037584, 1e-16);
  assert.equal(slog(0.03), (0.03 - 0.030001222851889303) / 5);
  // clog3: linear branch up to legal value 0.105357102, log branch above (no code hits it exactly)
  const x = (0.105357102 * 876 + 64) / 1023, above = nextUp(x);
  assert.ok(legal(x) <= 0.105357102 && legal(above) > 0.105357102);
  assert.equal(LOG.clog3(x), ((legal(x) - 0.0730597) / 2.3069815) * 0.9);
  assert.equal(LOG.clog3(above), ((Math.pow(10, (legal(above) - 0.069886632) / 0.42889912) - 1) / 14.98325) * 0.9);
  assert.equal(legal(64 / 1023), 0);
  near(legal(940 / 1023), 1, 1e-15);
});

test("decoders at codes 0 and 1", () => {
  for (const key of Object.keys(LOG)) {
    const lo = LOG[key](0), hi = LOG[key](1);
    if (key === "protune" || key === "hlg") assert.equal(lo, 0, key);
    else assert.ok(lo < 0 && lo > -0.1, `${key} at 0: ${lo}`);
    assert.ok(hi >= 1 && hi < 471, `${key} at 1: ${hi}`);
  }
  assert.equal(LOG.nlog(0), -0.0075);
  assert.equal(LOG.log3g10(0), -0.01);
  assert.equal(LOG.protune(1), 1);
  near(LOG.hlg(1), 3.75, 1e-6);
  near(LOG.logc4(1), 469.8, 0.05);
  near(LOG.clog(1), 7.47, 0.01);
  near(LOG.flog(1), 7.28, 0.01);
});

test("logc4 branches meet at code 0", () => {
  near(LOG.logc4(-1e-9), LOG.logc4(0), 1e-9);
  assert.ok(LOG.logc4(-0.01) < LOG.logc4(0));
});

// The code value whose decoded scene light is `scene` (the decoders rise monotonically).
function encodeBy(key, scene) {
  let lo = -0.1, hi = 1.1;
  for (let i = 0; i < 200; i++) {
    const mid = (lo + hi) / 2;
    if (LOG[key](mid) < scene) lo = mid; else hi = mid;
  }
  return (lo + hi) / 2;
}

// Points of each curve as its own document tables them: scene light (0 for black, 0.18 for
// grey, 0.9 for white) and the code. Integer codes are 10-bit values, matched after rounding;
// decimal codes are matched to within half a unit of their last published digit.
const PUBLISHED = [
  // Sony S-Log3 technical summary: black 95, 18 % grey 420, 90 % white 598
  ["slog3", 0, 95], ["slog3", 0.18, 420], ["slog3", 0.9, 598],
  // Sony S-Log2 technical summary: black 90, 18 % grey 347, 90 % white 582
  ["slog2", 0, 90], ["slog2", 0.18, 347], ["slog2", 0.9, 582],
  // Panasonic V-Log reference manual: black 128, 18 % grey 433, 90 % white 602
  ["vlog", 0, 128], ["vlog", 0.18, 433], ["vlog", 0.9, 602],
  // Fujifilm F-Log data sheet: black 95, 18 % grey 470, 90 % white 705
  ["flog", 0, 95], ["flog", 0.18, 470], ["flog", 0.9, 705],
  // ARRI LogC3 at EI 800: 18 % grey 0.391007, the branch point cut 0.010591 at e·cut + f = 0.149658,
  // black at f = 0.092809
  ["logc3", 0.18, "0.391007"], ["logc3", 0.010591, "0.149658"], ["logc3", 0, "0.092809"],
  // ARRI LogC4 definition document: black at c = 95/1023
  ["logc4", 0, 95],
  // RED Log3G10: 18 % grey at one third of the code range, scene light -0.01 at code 0
  ["log3g10", 0.18, 1023 / 3], ["log3g10", -0.01, 0],
  // ACEScct: 18 % grey 0.4135884, the break X_BRK = 0.0078125 at Y_BRK = 0.155251141552511
  ["acescct", 0.18, "0.4135884"], ["acescct", 0.0078125, "0.155251141552511"],
  // BT.2100 HLG: scene light 1/12 at signal 0.5 and 1 at 1 (here scaled by 3.75)
  ["hlg", 3.75 / 12, "0.5"], ["hlg", 3.75, "1"],
];

test("each curve meets the points its published document gives", () => {
  for (const [key, scene, code] of PUBLISHED) {
    const got = encodeBy(key, scene);
    if (typeof code === "number") {
      assert.equal(Math.round(got * 1023) + 0, Math.round(code), `${key}: scene ${scene} at 10-bit ${code}`);
    } else {
      const halfDigit = 0.5 * 10 ** -(code.split(".")[1]?.length ?? 0);
      assert.ok(Math.abs(got - Number(code)) <= halfDigit, `${key}: scene ${scene} at ${code}, got ${got}`);
    }
  }
  assert.equal(LOG.slog3(420 / 1023), 0.18);
});

test("tone: roll-off with white 8 after a gain of 1.25", () => {
  assert.equal(tone(0), 0);
  assert.equal(tone(-3), 0);
  assert.equal(tone(6.4), 1);
  assert.ok(tone(7) > 1);
  near(tone(0.18), 0.18, 0.01);
  assert.ok(tone(0.18) > 0.18);
  near(tone(1), 0.57, 0.005);
});

test("input profile table: 23 profiles in 14 groups, names with the group", () => {
  assert.equal(INPUTS.length, 14);
  assert.equal(Object.keys(IN).length, 23);
  assert.equal(IN["709"].name, "Ohne Log Rec.709 (schon normal, nur Look)");
  assert.equal(IN["709"].curve, null);
  assert.equal(IN.sg3c.name, "Sony S-Log3 · S-Gamut3.Cine");
  for (const rec of Object.values(IN)) {
    assert.ok(rec.curve === null || LOG[rec.curve], rec.id);
    assert.ok(PRIM[rec.gamut], rec.id);
    assert.match(rec.short, /^[A-Za-z0-9-]+$/);
  }
});

function withProfile(id, fn) {
  P.prof = id;
  setProfiles();
  try { fn(); } finally { P.prof = "sg3c"; setProfiles(); }
}

test("baseRGB for sg3c: grey, black level, channel extremes", () => {
  const o = [0, 0, 0];
  const grey = Math.pow(tone(0.18), 1 / 2.4);
  const c = 420 / 1023;
  baseRGB(c, c, c, o);
  for (const v of o) near(v, grey, 1e-12);
  near(grey, 0.49, 0.01);
  baseRGB(0, 0, 0, o);
  for (const v of o) near(v, -0.19, 0.01);
  assert.deepEqual(baseRGB(1, 0, 0, o), [1, -1, -1]);
  assert.ok(baseRGB(0.2, 0.5, 0.9, o) === o);
});

test("baseRGB of a neutral code gives three equal values for every log profile", () => {
  for (const id of Object.keys(IN)) {
    if (IN[id].curve === null) continue;
    withProfile(id, () => {
      const o = baseRGB(0.5, 0.5, 0.5, [0, 0, 0]);
      near(o[1], o[0], 1e-12, id);
      near(o[2], o[0], 1e-12, id);
    });
  }
});

test("baseRGB for 709 passes code values through", () => {
  withProfile("709", () => assert.deepEqual(baseRGB(0.2, 0.5, 0.9, [0, 0, 0]), [0.2, 0.5, 0.9]));
});

test("baseRGB working values: scene light 1.0, above 6.4, and below the black level", () => {
  // clog709 has the rec709 gamut, so its matrix is the (near) identity: scene light maps per channel.
  withProfile("clog3709", () => {
    const o = [0, 0, 0];
    const codeFor = (scene) => { // invert by bisection
      let lo = 0, hi = 1;
      for (let i = 0; i < 80; i++) { const m = (lo + hi) / 2; if (LOG.clog3(m) < scene) lo = m; else hi = m; }
      return (lo + hi) / 2;
    };
    near(baseRGB(codeFor(1), codeFor(1), codeFor(1), o)[0], 0.79, 0.005);
    assert.equal(baseRGB(1, 1, 1, o)[0], 1); // scene light above 6.4
  });
  // Below the black level: gain 1.25, no roll-off (rows of MIN sum to 1, so a neutral stays neutral).
  const o = baseRGB(0, 0, 0, [0, 0, 0]);
  near(o[0], -Math.pow(-LOG.slog3(0) * 1.25, 1 / 2.4), 1e-12);
});
