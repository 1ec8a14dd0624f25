// Preview and compare view: the loaded picture before (left of the split line) and after the
// LUT (right of it). The after side always shows a 33-point LUT for Rec.709 gamma 2.4, whatever
// output the download uses. Render requests are merged to at most one per display frame.
import { $ } from './dom.js';
import { wireSegmented } from './segmented.js';
import { P, OUT, clamp, baseRGB, encode, adjust, buildLUT, applyLUT } from './engine/index.js';
import { REFS, REF, SRC, pixels } from './intake.js';

const PREVIEW_OUT = '709_24';
const PREVIEW_MAX = 1280;

export let mode = 'log'; // before side: 'log', 'base' or 'ref'
export let split = 0.5; // split position as a fraction of the view's width
export let pending = false; // a render is queued for the next animation frame

export function schedule() {
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => {
    pending = false;
    renderPreview();
  });
}

export function setSplit(v) {
  split = clamp(v, 0, 1);
  const pct = split * 100 + '%';
  $('clip').style.clipPath = 'inset(0 0 0 ' + pct + ')';
  $('bar').style.left = pct;
  $('knob').style.left = pct;
}

// Runs colour(r, g, b, t) (the pixel's bytes / 255 in, display values 0..1 out in t) for every
// pixel of src and stores them as bytes in dst (clamped, rounded) with alpha 255. A result
// depends on the pixel's bytes alone and pictures repeat colours a lot, so each colour is
// computed once per call: the results of up to MEMO_SIZE / 2 colours are kept in an
// open-addressing table, later ones are computed every time.
const MEMO_BITS = 19;
const MEMO_SIZE = 1 << MEMO_BITS;

let keys = null, vals = null; // the table, allocated once and emptied on every call

function mapPixels(src, dst, colour) {
  if (keys) keys.fill(0);
  else [keys, vals] = [new Int32Array(MEMO_SIZE), new Int32Array(MEMO_SIZE)];
  const mask = MEMO_SIZE - 1;
  const t = [0, 0, 0];
  let stored = 0;
  for (let i = 0; i < src.length; i += 4) {
    const key = ((src[i] << 16) | (src[i + 1] << 8) | src[i + 2]) + 1;
    let h = Math.imul(key, 0x9e3779b1) >>> (32 - MEMO_BITS);
    while (keys[h] !== 0 && keys[h] !== key) h = (h + 1) & mask;
    if (keys[h] === key) {
      const v = vals[h];
      dst[i] = v >>> 16; dst[i + 1] = (v >>> 8) & 255; dst[i + 2] = v & 255;
    } else {
      colour(src[i] / 255, src[i + 1] / 255, src[i + 2] / 255, t);
      dst[i] = t[0] * 255; dst[i + 1] = t[1] * 255; dst[i + 2] = t[2] * 255;
      if (stored < MEMO_SIZE / 2) {
        keys[h] = key;
        vals[h] = (dst[i] << 16) | (dst[i + 1] << 8) | dst[i + 2];
        stored++;
      }
    }
    dst[i + 3] = 255;
  }
}

// Reference-only case under a log profile: the sliders on the reference itself, no look.
function adjusted(r, g, b, t) {
  t[0] = r; t[1] = g; t[2] = b;
  encode(adjust(t), PREVIEW_OUT);
}

// Before mode 'base': the selected profile's conversion alone, without look or sliders.
function converted(r, g, b, t) {
  encode(baseRGB(r, g, b, t), PREVIEW_OUT);
}

// Before mode 'ref': every reference covers its cell of a near-square grid, framed by 1 px.
function drawRefGrid(ctx, w, h) {
  ctx.fillStyle = '#111';
  ctx.fillRect(0, 0, w, h);
  const n = REFS.length;
  const cols = Math.ceil(Math.sqrt(n));
  const rows = Math.ceil(n / cols);
  const cw = w / cols, ch = h / rows;
  REFS.forEach((im, k) => {
    const x0 = (k % cols) * cw, y0 = Math.floor(k / cols) * ch;
    const nw = im.naturalWidth, nh = im.naturalHeight;
    const s = Math.max(cw / nw, ch / nh);
    ctx.save();
    ctx.beginPath();
    ctx.rect(x0 + 1, y0 + 1, cw - 2, ch - 2);
    ctx.clip();
    ctx.drawImage(im, x0 + (cw - nw * s) / 2, y0 + (ch - nh * s) / 2, nw * s, nh * s);
    ctx.restore();
  });
}

function beforeLabel(refOnly) {
  if (refOnly) return 'Vorher';
  if (mode === 'base') return 'Vorher · nur umgewandelt';
  if (mode === 'ref') return 'Referenz';
  return P.prof === '709' ? 'Vorher' : 'Vorher · Log';
}

function afterLabel() {
  const out = OUT[P.out];
  return out.hdr || out.gamut !== 'rec709' ? 'Nachher · Vorschau in Rec.709' : 'Nachher · mit LUT';
}

// The two computed images are reused while the picture keeps its size, since the first
// writes into a fresh image of 1280 × 720 cost about half as much as the trilinear pass.
// Every render overwrites all of their pixels.
const images = { after: null, before: null };

function image(which, w, h) {
  const im = images[which];
  if (im && im.width === w && im.height === h) return im;
  return (images[which] = new ImageData(w, h));
}

export function renderPreview() {
  const pic = SRC || REF;
  const cvA = $('cvA'), cvB = $('cvB');
  $('empty').style.display = pic ? 'none' : 'grid';
  if (!pic) {
    // The message has no background: clear the last picture so it does not show beneath.
    for (const cv of [cvA, cvB]) cv.getContext('2d').clearRect(0, 0, cv.width, cv.height);
    return;
  }

  const img = pixels(pic, PREVIEW_MAX);
  const { width: w, height: h } = img;
  const refOnly = !SRC;
  cvA.width = cvB.width = w;
  cvA.height = cvB.height = h;

  const after = image('after', w, h);
  if (refOnly && P.prof !== '709') mapPixels(img.data, after.data, adjusted);
  else applyLUT(buildLUT(33, PREVIEW_OUT), 33, img.data, after.data);
  cvB.getContext('2d').putImageData(after, 0, 0);

  const ctxA = cvA.getContext('2d');
  if (refOnly || mode === 'log') {
    ctxA.putImageData(img, 0, 0);
  } else if (mode === 'base') {
    const before = image('before', w, h);
    mapPixels(img.data, before.data, converted);
    ctxA.putImageData(before, 0, 0);
  } else if (REFS.length) {
    drawRefGrid(ctxA, w, h);
  }

  $('cmp').style.aspectRatio = w + '/' + h;
  $('labA').textContent = beforeLabel(refOnly);
  $('labB').textContent = afterLabel();
  setSplit(split);
}

// Split drag and before-mode buttons; run once at start-up.
export function wirePreview() {
  const cmp = $('cmp');
  let dragging = false;
  const follow = (e) => {
    const r = cmp.getBoundingClientRect();
    setSplit((e.clientX - r.left) / r.width);
  };
  cmp.addEventListener('pointerdown', (e) => {
    dragging = true;
    cmp.setPointerCapture(e.pointerId);
    follow(e);
  });
  cmp.addEventListener('pointermove', (e) => { if (dragging) follow(e); });
  const stop = () => { dragging = false; };
  cmp.addEventListener('pointerup', stop);
  cmp.addEventListener('pointercancel', stop);

  wireSegmented($('seg'), (b) => {
    mode = b.dataset.v;
    schedule();
  });
}
