// Engine benchmarks, shared by the Node and JavaScriptCore runners: builds a full pipeline state
// (references and a still analysed, non-default sliders) and prints the median of several runs.
import {
  P, V, DEF, IN, OUT, setProfiles, analyse, mergeRefs, lCurve, setAnalysis,
  buildLUT, applyLUT, cubeText,
} from "../../lut-generator/engine/index.js";

// Deterministic RGBA test image: smooth colour fields with a little noise.
export function syntheticImage(w, h, seed) {
  const px = new Uint8ClampedArray(w * h * 4);
  let s = seed >>> 0;
  const rnd = () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 4294967296);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4, u = x / w, v = y / h;
      px[i] = 255 * (0.2 + 0.6 * u * (1 - 0.3 * v)) + 20 * rnd();
      px[i + 1] = 255 * (0.15 + 0.5 * v + 0.2 * Math.sin(7 * u + seed)) + 20 * rnd();
      px[i + 2] = 255 * (0.1 + 0.7 * (1 - v) * u * u) + 20 * rnd();
      px[i + 3] = 255;
    }
  }
  return px;
}

// Slider values that make every step of adjust and look work.
export const BENCH_SLIDERS = {
  str: 90, con: 70, col: 110, skin: 60,
  exp: 5, contrast: 20, hi: -10, sh: 15, wh: 5, bl: 5, fade: 10,
  temp: 10, tint: -5, vib: 20, sat: 10,
  gsH: 210, gsA: 30, gmH: 45, gmA: 20, ghH: 35, ghA: 25, gBal: 10,
  h_orange: 10, s_blue: -20, l_red: 10, s_aqua: 15,
};

/** Sets the selection, analyses, and sliders as the page has them with images loaded. */
export function preparePipeline() {
  P.prof = "sg3c";
  P.out = "709_24";
  setProfiles();
  const refs = [syntheticImage(360, 240, 1), syntheticImage(300, 300, 2)];
  const still = syntheticImage(360, 203, 3);
  const refStats = analyse(mergeRefs(refs), false);
  const srcStats = analyse(still, true);
  setAnalysis(refStats, srcStats, lCurve(srcStats, refStats));
  Object.assign(V, DEF, BENCH_SLIDERS);
  return still;
}

function median(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

function measure(now, runs, fn) {
  fn(); // warm-up
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t0 = now();
    fn();
    times.push(now() - t0);
  }
  return times;
}

/** Runs every benchmark; now() gives milliseconds, print(line) writes one line. */
export function runEngineBenchmarks(now, print, runs = 15) {
  const still = preparePipeline();
  const report = (name, times) =>
    print(name.padEnd(34) + "median " + median(times).toFixed(1).padStart(7) + " ms  (min "
      + Math.min(...times).toFixed(1) + ", " + times.length + " runs)");

  for (const N of [17, 33, 65]) {
    report("buildLUT(" + N + ", 709_24)", measure(now, runs, () => buildLUT(N, "709_24")));
  }
  const lut33 = buildLUT(33, "709_24");
  const src = syntheticImage(1280, 720, 4);
  const dst = new Uint8ClampedArray(src.length);
  report("applyLUT 1280x720, N=33", measure(now, runs, () => applyLUT(lut33, 33, src, dst)));
  report("analyse 360x203 (log still)", measure(now, runs, () => analyse(still, true)));
  const lut65 = buildLUT(65, "709_24");
  report("cubeText N=65", measure(now, runs,
    () => cubeText(lut65, 65, IN[P.prof], OUT[P.out], "Bench Look")));
}
