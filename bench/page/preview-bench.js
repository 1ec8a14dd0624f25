// Preview render benchmark in headless Chromium: node bench/page/preview-bench.js
// Prints the median time of renderPreview at 1280 × 720 with a still and references, of the
// reference-only path, and of the steps inside a render, so that it shows what dominates.
import { startPageSession, drawPicture } from '../../tests/support/lut-page.js';

const RUNS = 15;

const session = await startPageSession();
try {
  const page = await session.open();
  const [still, ref] = [
    await page.evaluate(drawPicture, [1920, 1080, 3]),
    await page.evaluate(drawPicture, [1280, 720, 7]),
  ];
  const result = await page.evaluate(async ([s, r, runs]) => {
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
      return t[runs >> 1];
    };
    const out = {};
    await io.addRefs([r, r, r]);
    out.refOnly = median(pv.renderPreview);
    out.refOnlySize = [cvB.width, cvB.height];
    await io.useImage('src', s);
    e.V.sat = 20; // one slider off its default, as during a drag
    out.full = median(pv.renderPreview);
    out.fullSize = [cvB.width, cvB.height];
    document.querySelector('#seg button[data-v="base"]').click();
    out.base = median(pv.renderPreview);

    // The steps of a render with a still.
    const px = io.pixels(io.SRC, 1280);
    const dst = new ImageData(px.width, px.height);
    let lut;
    out.steps = {
      'pixels (read the still at 1280)': median(() => io.pixels(io.SRC, 1280)),
      'buildLUT(33)': median(() => { lut = e.buildLUT(33, '709_24'); }),
      'applyLUT on 1280 × 720': median(() => e.applyLUT(lut, 33, px.data, dst.data)),
      'putImageData, both canvases': median(() => {
        cvA.getContext('2d').putImageData(px, 0, 0);
        cvB.getContext('2d').putImageData(dst, 0, 0);
      }),
      'adjust + encode per pixel (reference only)': median(() => {
        const t = [0, 0, 0], d = px.data;
        for (let i = 0; i < d.length; i += 4) {
          t[0] = d[i] / 255; t[1] = d[i + 1] / 255; t[2] = d[i + 2] / 255;
          e.encode(e.adjust(t), '709_24');
          dst.data[i] = t[0] * 255; dst.data[i + 1] = t[1] * 255; dst.data[i + 2] = t[2] * 255;
        }
      }),
    };
    return out;
  }, [still, ref, RUNS]);

  const ms = (v) => v.toFixed(1).padStart(7) + ' ms';
  console.log(`renderPreview, median of ${RUNS} runs (${await session.browser.context.browser()?.version() ?? 'Chromium'})`);
  console.log(`  still + references, mode log   ${ms(result.full)}   (${result.fullSize.join(' × ')})`);
  console.log(`  still + references, mode base  ${ms(result.base)}`);
  console.log(`  references only (sg3c)         ${ms(result.refOnly)}   (${result.refOnlySize.join(' × ')})`);
  console.log('steps of a render with a still:');
  for (const [k, v] of Object.entries(result.steps)) console.log(`  ${k.padEnd(44)} ${ms(v)}`);
  await page.close();
} finally {
  await session.close();
}
