// Preview render benchmark in headless Chromium: node bench/page/preview-bench.js
// Prints the median time of renderPreview at 1280 × 720 with a still and references, of the
// before mode "base", of the reference-only path, and of the steps inside a render, so that it
// shows what dominates. Two kinds of picture: a synthetic colour ramp and the demo scene.
import { startPageSession, drawPicture } from '../../tests/support/lut-page.js';
import { DEMO_REF, DEMO_SRC } from '../../lut-generator/demo-images.js';

const RUNS = 15;

// Runs in the page: draws a picture onto a w × h canvas (scaled) and returns its PNG data URL.
function rescale([url, w, h]) {
  return new Promise((resolve) => {
    const im = new Image();
    im.onload = () => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      c.getContext('2d').drawImage(im, 0, 0, w, h);
      resolve(c.toDataURL('image/png'));
    };
    im.src = url;
  });
}

// Runs in the page: loads the references and the still, times the renders and their steps.
async function measure([still, ref, runs]) {
  const e = await import('/lut-generator/engine/index.js');
  const pv = await import('/lut-generator/preview.js');
  const io = await import('/lut-generator/intake.js');
  const median = (f) => {
    const t = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      f();
      t.push(performance.now() - t0);
    }
    t.sort((a, b) => a - b);
    return [t[runs >> 1], t[0]];
  };
  const mode = (v) => document.querySelector(`#seg button[data-v="${v}"]`).click();
  await io.useImage('src', null);
  await io.useImage('ref', null);
  mode('log');
  e.V.sat = 20; // one slider off its default, as during a drag
  const out = {};
  await io.addRefs([ref, ref, ref]);
  out['references only (sg3c)'] = median(pv.renderPreview);
  await io.useImage('src', still);
  out['still + references, mode log'] = median(pv.renderPreview);
  mode('base');
  out['still + references, mode base'] = median(pv.renderPreview);
  mode('log');
  out.size = cvB.width + ' × ' + cvB.height;

  const px = io.pixels(io.SRC, 1280);
  const seen = new Uint8Array(1 << 24);
  let colours = 0;
  for (let i = 0; i < px.data.length; i += 4) {
    const k = (px.data[i] << 16) | (px.data[i + 1] << 8) | px.data[i + 2];
    if (!seen[k]) { seen[k] = 1; colours++; }
  }
  out.colours = colours;
  const dst = new ImageData(px.width, px.height);
  let lut;
  out.steps = {
    'pixels (read the still at 1280)': median(() => io.pixels(io.SRC, 1280)),
    'buildLUT(33)': median(() => { lut = e.buildLUT(33, '709_24'); }),
    'applyLUT on the picture': median(() => e.applyLUT(lut, 33, px.data, dst.data)),
    'putImageData, both canvases': median(() => {
      cvA.getContext('2d').putImageData(px, 0, 0);
      cvB.getContext('2d').putImageData(dst, 0, 0);
    }),
  };
  e.V.sat = 0;
  return out;
}

const session = await startPageSession();
try {
  const page = await session.open();
  const pictures = {
    'colour ramp': [
      await page.evaluate(drawPicture, [1920, 1080, 3]),
      await page.evaluate(drawPicture, [1280, 720, 7]),
    ],
    'demo scene scaled to 1280 × 720': [
      await page.evaluate(rescale, [DEMO_SRC, 1280, 720]),
      await page.evaluate(rescale, [DEMO_REF, 1280, 720]),
    ],
  };
  const ms = ([med, min]) => `${med.toFixed(1).padStart(7)} ms  (min ${min.toFixed(1)})`;
  const version = session.browser.context.browser()?.version() ?? '';
  console.log(`renderPreview at 1280 × 720, median and minimum of ${RUNS} runs, Chromium ${version}`);
  for (const [name, [still, ref]] of Object.entries(pictures)) {
    const r = await page.evaluate(measure, [still, ref, RUNS]);
    console.log(`${name} (${r.size}, ${r.colours} colours in the still):`);
    for (const k of ['still + references, mode log', 'still + references, mode base', 'references only (sg3c)']) {
      console.log(`  ${k.padEnd(36)} ${ms(r[k])}`);
    }
    console.log('  steps of a render with a still:');
    for (const [k, v] of Object.entries(r.steps)) console.log(`    ${k.padEnd(34)} ${ms(v)}`);
  }
  await page.close();
} finally {
  await session.close();
}
