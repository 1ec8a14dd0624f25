// Analysis benchmark in headless Chromium: node bench/page/analyse-bench.js
// Prints the median time of analyseAll with five references and a still (the work after every
// image change and profile change), with its steps, for two picture sizes: 1920 × 1080 photos
// and the 960 × 540 demo pictures. Also the profile change as a whole (analysis, render request
// and guidance), and one 12000 × 8000 picture through the intake.
import { startPageSession } from '../../tests/support/lut-page.js';
import { installIntakeKit } from '../../tests/support/intake-kit.js';
import { DEMO_REF, DEMO_SRC } from '../../lut-generator/demo-images.js';

const RUNS = 15;

// Runs in the page: the demo picture scaled to w × h, as a JPEG object URL.
async function scaled([url, w, h]) {
  const im = new Image();
  im.src = url;
  await im.decode();
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  c.getContext('2d').drawImage(im, 0, 0, w, h);
  const blob = await new Promise((r) => c.toBlob(r, 'image/jpeg', 0.9));
  return URL.createObjectURL(blob);
}

// Runs in the page: loads five references and a still, then times analyseAll and its steps.
async function measure([refs, still, runs]) {
  const io = await import('/lut-generator/intake.js');
  const e = await import('/lut-generator/engine/index.js');
  const median = (f) => {
    const t = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      f();
      t.push(performance.now() - t0);
    }
    t.sort((a, b) => a - b);
    return +t[runs >> 1].toFixed(2);
  };
  await io.useImage('ref', null);
  await io.addRefs(refs);
  await io.useImage('src', still);
  const parts = io.REFS.map((im) => io.pixels(im, 360).data);
  const merged = e.mergeRefs(parts);
  const srcPx = io.pixels(io.SRC, 360).data;
  const s = e.getAnalysis();
  return {
    references: io.REFS.length,
    'analyseAll, five references + still': median(io.analyseAll),
    steps: {
      'pixels at 360, six pictures': median(() => {
        for (const im of io.REFS) io.pixels(im, 360);
        io.pixels(io.SRC, 360);
      }),
      mergeRefs: median(() => e.mergeRefs(parts)),
      'analyse references (display)': median(() => e.analyse(merged, false)),
      'analyse still (S-Log3 decode)': median(() => e.analyse(srcPx, true)),
      lCurve: median(() => e.lCurve(s.srcStats, s.refStats)),
    },
    'merged reference pixels': merged.length / 4,
    'still pixels': srcPx.length / 4,
  };
}

const session = await startPageSession();
try {
  const page = await session.open();
  await installIntakeKit(page);
  for (const [label, w, h] of [['1920 × 1080 pictures', 1920, 1080], ['960 × 540 demo pictures', 960, 540]]) {
    const refs = [];
    for (let i = 0; i < 5; i++) refs.push(await page.evaluate(scaled, [i % 2 ? DEMO_SRC : DEMO_REF, w, h]));
    const still = await page.evaluate(scaled, [DEMO_SRC, w, h]);
    console.log(label + ':', JSON.stringify(await page.evaluate(measure, [refs, still, RUNS]), null, 2));
  }

  // A profile change as the user makes it: analysis of all six pictures plus the queued render.
  const profileChange = await page.evaluate(async (runs) => {
    const select = document.getElementById('prof');
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const t = [];
    for (let i = 0; i < runs; i++) {
      select.value = i % 2 ? 'sg3c' : 'vlog';
      const t0 = performance.now();
      select.dispatchEvent(new Event('change'));
      t.push(performance.now() - t0);
      await frame();
    }
    t.sort((a, b) => a - b);
    return +t[runs >> 1].toFixed(2);
  }, RUNS);
  console.log('profile change handler (analysis, no render), median ms:', profileChange);

  const large = await page.evaluate(async () => {
    const k = window.kit;
    const io = await k.intake;
    const big = await k.file(12000, 8000, { name: 'huge.jpg', type: 'image/jpeg', encode: 'image/jpeg' });
    const t0 = performance.now();
    await io.useImage('src', URL.createObjectURL(big));
    const loaded = performance.now() - t0;
    const t = [];
    for (let i = 0; i < 5; i++) {
      const t1 = performance.now();
      io.analyseAll();
      t.push(performance.now() - t1);
    }
    t.sort((a, b) => a - b);
    return { 'intake of the still': Math.round(loaded), 'analyseAll afterwards, median': +t[2].toFixed(2) };
  });
  console.log('12000 × 8000 still with the five references, ms:', JSON.stringify(large));
} finally {
  await session.close();
}
