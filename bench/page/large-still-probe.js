// Runs inside the LUT page (any web view): how large pictures fare when they are read again.
// Imported by large-still-bench.js, which drives Chromium or WebKit's MiniBrowser.
//
// drawTimes: a JPEG of each size is loaded as the page loads pictures, then drawn five times at
// the analysis and the preview size (the first draw decodes it), and again after the page has
// been idle for 2 and for 20 seconds. When the later draws cost a small fraction of the first,
// the web view keeps the decoded picture between draws. Also whether the web view makes
// resized copies (createImageBitmap with a size and a resampling quality).
//
// profileChange: a still of the given size and five 1920 × 1080 references are taken through
// the page's intake, then the profile is changed several times as the user does it: the
// handler (analysis of all six pictures) and the time until the preview has rendered.

const frame = () => new Promise((r) => requestAnimationFrame(r));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ms = (t0) => Math.round(performance.now() - t0);
const median = (t) => [...t].sort((a, b) => a - b)[t.length >> 1];

/** A JPEG object URL of w × h with fine detail throughout (noise tiles), so decoding costs what a photo costs. */
async function photo(w, h, seed = 1) {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  const ctx = c.getContext('2d');
  const tile = ctx.createImageData(256, 256);
  let s = seed * 2654435761;
  for (let i = 0; i < tile.data.length; i += 4) {
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    tile.data[i] = s >>> 24;
    tile.data[i + 1] = (s >>> 16) & 255;
    tile.data[i + 2] = (i >> 10) & 255;
    tile.data[i + 3] = 255;
  }
  for (let y = 0; y < h; y += 256) for (let x = 0; x < w; x += 256) ctx.putImageData(tile, x, y);
  const blob = await new Promise((r) => c.toBlob(r, 'image/jpeg', 0.9));
  c.width = c.height = 1; // free the large buffer at once
  return URL.createObjectURL(blob);
}

/** Draws im with its long side at max onto a new canvas and reads the pixels back. */
function drawAt(im, max) {
  const s = Math.min(1, max / Math.max(im.naturalWidth, im.naturalHeight));
  const c = document.createElement('canvas');
  c.width = Math.round(im.naturalWidth * s);
  c.height = Math.round(im.naturalHeight * s);
  const ctx = c.getContext('2d', { willReadFrequently: true });
  ctx.drawImage(im, 0, 0, c.width, c.height);
  return ctx.getImageData(0, 0, c.width, c.height);
}

export async function drawTimes(sizes) {
  const out = {};
  for (const [w, h] of sizes) {
    const url = await photo(w, h);
    const im = new Image();
    await new Promise((r) => { im.onload = r; im.src = url; });
    const draws = [];
    for (const max of [360, 1280, 360, 1280, 360]) {
      const t0 = performance.now();
      drawAt(im, max);
      draws.push(ms(t0));
    }
    const idle = [];
    for (const pause of [2000, 20000]) {
      await sleep(pause);
      const t0 = performance.now();
      drawAt(im, 360);
      idle.push(ms(t0));
    }
    out[`${w} × ${h}`] = { 'draws at 360, 1280, 360, 1280, 360 (ms)': draws.join(', '), 'after 2 s and 20 s idle (ms)': idle.join(', ') };
    URL.revokeObjectURL(url);
  }
  const small = document.createElement('canvas');
  const copy = await createImageBitmap(small, { resizeWidth: 7, resizeHeight: 5, resizeQuality: 'high' }).catch((e) => e);
  out['resized copy of 300 × 150 at 7 × 5, high quality'] = copy.width ? `${copy.width} × ${copy.height}` : String(copy);
  return out;
}

export async function profileChange([w, h, runs = 7]) {
  const io = await import('/lut-generator/intake.js');
  const refs = [];
  for (let i = 0; i < 5; i++) refs.push(await photo(1920, 1080, i + 2));
  const still = await photo(w, h);
  await io.useImage('ref', null);
  await io.addRefs(refs);
  const t0 = performance.now();
  await io.useImage('src', still);
  const intake = ms(t0);
  await frame();
  await frame();
  const select = document.getElementById('prof');
  const handler = [];
  const rendered = [];
  for (let i = 0; i < runs; i++) {
    select.value = i % 2 ? 'sg3c' : 'vlog';
    const t1 = performance.now();
    select.dispatchEvent(new Event('change'));
    handler.push(ms(t1));
    await frame(); // the render queued by the change runs in this frame
    rendered.push(ms(t1));
    await frame();
  }
  return {
    still: `${w} × ${h}`,
    'intake of the still (ms)': intake,
    'profile change: handler, median ms': median(handler),
    'profile change: until rendered, median ms': median(rendered),
    'profile change: until rendered, all runs (ms)': rendered.join(', '),
  };
}
