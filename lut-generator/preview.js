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
// engine pool's workers keep the lattice entries those colours read for as long as the picture
// is shown, and the page keeps the last colours of each path with the inputs they came from.
let shown = { pic: null };

function shownPicture(pic) {
  if (shown.pic !== pic) {
    const img = pixels(pic, PREVIEW_MAX);
    const { colours, index } = indexColours(img.data);
    sortByCell(colours, index, PREVIEW_N);
    shown = { pic, img, index, colours: poolPicture(colours, PREVIEW_N), kept: {}, spare: {} };
  }
  return shown;
}

// The slider values the look reads; the per-pixel path 'adjusted' runs without the look.
const LOOK_KEYS = ['str', 'con', 'col', 'skin'];

// What a path's colours depend on besides the picture, as text that is equal for equal inputs.
// The preview's output (Rec.709) needs no gamut matrix, so the chosen output never counts.
function inputsOf(path, { prof, values, refStats, srcStats, curve }) {
  if (path === 'converted') return prof;
  if (path === 'adjusted') {
    const adjustValues = { ...values };
    for (const key of LOOK_KEYS) delete adjustValues[key];
    return JSON.stringify(adjustValues);
  }
  return JSON.stringify([prof, values, refStats, srcStats, curve]);
}

// The colours of path for state: the last ones again while their inputs stay the same, else
// computed by compute(into) (on the engine pool). The colours before the last are shown nowhere
// any more, so their array is handed in to take the new ones: writing into memory written before
// is far cheaper than into a fresh array (and a side is drawn again whenever its array differs
// from the one drawn last, which the array before the last always does).
async function keptOrComputed(picture, path, state, compute) {
  const inputs = inputsOf(path, state);
  const last = picture.kept[path];
  if (last?.inputs === inputs) return last.colours;
  const colours = await compute(picture.spare[path]);
  picture.spare[path] = last?.colours;
  picture.kept[path] = { inputs, colours };
  return colours;
}

// The after side's colours: the sliders alone in the reference-only case under a log profile,
// else the preview lattice applied to them.
function afterColours(state, refOnly, picture) {
  if (refOnly && state.prof !== '709') {
    return keptOrComputed(picture, 'adjusted', state, (into) => poolMapColours(state, 'adjusted', picture.colours, into));
  }
  return keptOrComputed(picture, 'lattice', state, (into) => poolAfterColours(state, PREVIEW_OUT, picture.colours, into));
}

// What each side shows now (the after side's colours, the before side's source), so that a
// render leaves a side as it stands when it would draw the same again.
const drawn = { after: null, before: null };

function sameBefore(a, b) {
  if (!b || a.img !== b.img || a.mode !== b.mode) return false;
  if (a.mode === 'base') return a.colours === b.colours;
  if (a.mode === 'ref') return a.refs.length === b.refs.length && a.refs.every((r, k) => r === b.refs[k]);
  return true;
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
    drawn.before = drawn.after = null;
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
    withBase ? keptOrComputed(picture, 'converted', state, (into) => poolMapColours(state, 'converted', picture.colours, into)) : null,
  ]);

  $('empty').style.display = 'none';
  // A canvas given a size, even its own, is cleared; both keep theirs while the picture's stays.
  if (cvA.width !== w || cvA.height !== h) drawn.before = drawn.after = null;
  for (const cv of [cvA, cvB]) {
    if (cv.width !== w) cv.width = w;
    if (cv.height !== h) cv.height = h;
  }
  if (drawn.after !== afterOut) {
    const after = image('after', w, h);
    spreadColours(afterOut, index, after.data);
    cvB.getContext('2d').putImageData(after, 0, 0);
    drawn.after = afterOut;
  }
  // The before side shows the picture itself, its converted colours or the references.
  const before = { img, mode: refOnly ? 'log' : beforeMode, colours: baseOut, refs };
  if (!sameBefore(before, drawn.before)) {
    const ctxA = cvA.getContext('2d');
    if (before.mode === 'log') ctxA.putImageData(img, 0, 0);
    else if (before.mode === 'base') {
      const im = image('before', w, h);
      spreadColours(baseOut, index, im.data);
      ctxA.putImageData(im, 0, 0);
    } else if (refs.length) drawRefGrid(ctxA, w, h, refs);
    else ctxA.clearRect(0, 0, w, h);
    drawn.before = before;
  }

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
