// Preview and compare view: the loaded picture before (left of the split line) and after the
// LUT (right of it). The after side always shows a 33-point LUT for Rec.709 gamma 2.4, whatever
// output the download uses. Render requests are merged to at most one per display frame, and
// the work of a render runs on the engine pool, so at most one render is in flight at a time.
import { $ } from './dom.js';
import { wireSegmented } from './segmented.js';
import {
  OUT, clamp, takeSnapshot, indexColours, sortByCell, spreadColours,
} from './engine/index.js';
import { poolPicture, poolAfterColours, poolMapColours } from './pool.js';
import { REFS, REF, SRC, pixels } from './intake.js';

const PREVIEW_OUT = '709_24';
const PREVIEW_MAX = 1280;
const PREVIEW_N = 33;

export let mode = 'log'; // before side: 'log', 'base' or 'ref'
export let split = 0.5; // split position as a fraction of the view's width
export let pending = false; // a render is queued for the next animation frame

let running = null; // the render in flight, a promise, or null
let again = false; // a render was asked for while one was in flight

export function schedule() {
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => {
    pending = false;
    if (running) again = true;
    else startRender();
  });
}

// Runs one render; requests that came meanwhile lead to one more, which reads the newest state.
function startRender() {
  running = renderPreview().finally(() => {
    running = null;
    if (again) {
      again = false;
      startRender();
    }
  });
}

/** Resolves once no render is queued or in flight. */
export async function previewIdle() {
  while (pending || running) {
    await (running ?? new Promise((r) => requestAnimationFrame(r))).catch(() => {});
  }
}

export function setSplit(v) {
  split = clamp(v, 0, 1);
  const pct = split * 100 + '%';
  $('clip').style.clipPath = 'inset(0 0 0 ' + pct + ')';
  $('bar').style.left = pct;
  $('knob').style.left = pct;
}

// Before mode 'ref': every reference covers its cell of a near-square grid, framed by 1 px.
function drawRefGrid(ctx, w, h, refs) {
  ctx.fillStyle = '#111';
  ctx.fillRect(0, 0, w, h);
  const n = refs.length;
  const cols = Math.ceil(Math.sqrt(n));
  const rows = Math.ceil(n / cols);
  const cw = w / cols, ch = h / rows;
  refs.forEach((im, k) => {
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

function beforeLabel(refOnly, mode, prof) {
  if (refOnly) return 'Vorher';
  if (mode === 'base') return 'Vorher · nur umgewandelt';
  if (mode === 'ref') return 'Referenz';
  return prof === '709' ? 'Vorher' : 'Vorher · Log';
}

function afterLabel(outId) {
  const out = OUT[outId];
  return out.hdr || out.gamut !== 'rec709' ? 'Nachher · Vorschau in Rec.709' : 'Nachher · mit LUT';
}

// The two computed images are reused while the picture keeps its size, which spares every
// render a fresh 3.7 MB image at 1280 × 720. Every render overwrites all of their pixels.
const images = { after: null, before: null };

function image(which, w, h) {
  const im = images[which];
  if (im && im.width === w && im.height === h) return im;
  return (images[which] = new ImageData(w, h));
}

// The shown picture at preview size, kept while it stays the same: its pixels, and its distinct
// colours in the order of the lattice cells they read with each pixel's colour number. The
// engine pool keeps the colours in its workers for as long as the picture is shown.
let shown = { pic: null };

function shownPicture(pic) {
  if (shown.pic !== pic) {
    const img = pixels(pic, PREVIEW_MAX);
    const { colours, index } = indexColours(img.data);
    sortByCell(colours, index, PREVIEW_N);
    shown = { pic, img, index, colours: poolPicture(colours, PREVIEW_N) };
  }
  return shown;
}

// The after side's colours: the sliders alone in the reference-only case under a log profile,
// else the preview lattice applied to them.
function afterColours(state, refOnly, { colours }) {
  if (refOnly && state.prof !== '709') return poolMapColours(state, 'adjusted', colours);
  return poolAfterColours(state, PREVIEW_OUT, colours);
}

/**
 * Draws both sides, sets the labels and the view's aspect ratio and applies the split. Every
 * state it depends on is read when it starts; the pixels are computed on the engine pool and
 * drawn together once all are there.
 */
export async function renderPreview() {
  const pic = SRC || REF;
  const cvA = $('cvA'), cvB = $('cvB');
  if (!pic) {
    $('empty').style.display = 'grid';
    // The message has no background: clear the last picture so it does not show beneath.
    for (const cv of [cvA, cvB]) cv.getContext('2d').clearRect(0, 0, cv.width, cv.height);
    shown = { pic: null };
    return;
  }

  const picture = shownPicture(pic);
  const { img, index } = picture;
  const { width: w, height: h } = img;
  const refOnly = !SRC;
  const state = takeSnapshot(), beforeMode = mode, refs = REFS.slice();
  const withBase = !refOnly && beforeMode === 'base';
  const [afterOut, baseOut] = await Promise.all([
    afterColours(state, refOnly, picture),
    // The before side's colours in mode 'base': the profile's conversion alone.
    withBase ? poolMapColours(state, 'converted', picture.colours) : null,
  ]);

  const after = image('after', w, h);
  spreadColours(afterOut, index, after.data);
  const before = withBase ? image('before', w, h) : null;
  if (before) spreadColours(baseOut, index, before.data);

  $('empty').style.display = 'none';
  cvA.width = cvB.width = w;
  cvA.height = cvB.height = h;
  cvB.getContext('2d').putImageData(after, 0, 0);
  const ctxA = cvA.getContext('2d');
  if (refOnly || beforeMode === 'log') ctxA.putImageData(img, 0, 0);
  else if (before) ctxA.putImageData(before, 0, 0);
  else if (refs.length) drawRefGrid(ctxA, w, h, refs);

  $('cmp').style.aspectRatio = w + '/' + h;
  $('labA').textContent = beforeLabel(refOnly, beforeMode, state.prof);
  $('labB').textContent = afterLabel(state.out);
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
