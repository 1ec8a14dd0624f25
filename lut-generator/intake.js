// Image intake: the reference zone (one or more pictures with the wanted look) and the still
// zone (at most one frame of the user's footage), filled by the file chooser or by dropped
// files. After every change of the images the analysis runs again and the preview re-renders.
// Pictures that cannot be used are skipped without a word.
import { $ } from './dom.js';
import { P, analyse, mergeRefs, lCurve, setAnalysis } from './engine/index.js';
import { schedule } from './preview.js';

const ANALYSIS_MAX = 360;
const CHOOSER_NAMES = /\.(jpe?g|png|heic|tiff?|webp)$/i;

/** The reference set, decoded images in the order they were added. */
export const REFS = [];
/** The first reference, or null. */
export let REF = null;
/** The still, or null. */
export let SRC = null;

/**
 * Size of im with its long side reduced to at most max, never enlarged; halves round up.
 * Multiplying before dividing keeps exact halves exact (297 × 360 / 528 is 202.5, while
 * 297 × (360 / 528) comes out just below it).
 */
function boundedSize(im, max) {
  const w = im.naturalWidth;
  const h = im.naturalHeight;
  const long = Math.max(w, h);
  if (long <= max) return [w, h];
  return [Math.round((w * max) / long), Math.round((h * max) / long)];
}

// Pictures up to this many pixels are read by drawing the picture itself: Chromium and WebKit
// both keep such a picture decoded between draws (measured up to 12000 × 8000), so reading it
// again costs milliseconds. Larger ones are read through a copy with a long side of
// REDUCED_LONG, made once at intake with the best resampling the web view offers.
const DRAWN_AS_IS = 12000 * 8000;
const REDUCED_LONG = 4096;
const reducedCopy = new WeakMap();

/**
 * Decodes url into an image element. Rejects what the page cannot decode and pictures that
 * have no pixel at the analysis size (no intrinsic size, or a side that rounds to nothing):
 * the analysis and the preview need at least one pixel, so those are skipped like the rest.
 */
export async function loadImg(url) {
  const im = await new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = reject;
    img.src = url;
  });
  const [w, h] = boundedSize(im, ANALYSIS_MAX);
  if (!(w > 0 && h > 0)) throw new Error('image without pixels');
  if (im.naturalWidth * im.naturalHeight > DRAWN_AS_IS) {
    const [rw, rh] = boundedSize(im, REDUCED_LONG);
    const opts = { resizeWidth: rw, resizeHeight: rh, resizeQuality: 'high' };
    try {
      reducedCopy.set(im, await createImageBitmap(im, opts));
    } catch {
      // no copy: the full picture is read instead
    }
  }
  return im;
}

/** The picture's RGBA pixels, its long side reduced to at most max (never enlarged). */
export function pixels(im, max) {
  const [w, h] = boundedSize(im, max);
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  ctx.drawImage(reducedCopy.get(im) ?? im, 0, 0, w, h);
  return ctx.getImageData(0, 0, w, h);
}

/** Shows url as the zone's picture, or removes the picture when url is empty. */
export function setDrop(id, url) {
  const zone = $(id);
  let im = zone.querySelector(':scope > img');
  if (!url) {
    im?.remove();
    zone.classList.remove('has');
    return;
  }
  if (!im) {
    im = document.createElement('img');
    im.alt = '';
    im.decoding = 'async';
    zone.prepend(im);
  }
  im.src = url;
  zone.classList.add('has');
}

function removeRef(im) {
  const k = REFS.indexOf(im);
  if (k >= 0) REFS.splice(k, 1);
  REF = REFS[0] ?? null;
  drawRefs();
  analyseAll();
  schedule();
}

function refTile(im, removable, low) {
  const tile = document.createElement('div');
  tile.className = low ? 'rf low' : 'rf';
  const pic = document.createElement('img');
  pic.alt = '';
  pic.decoding = 'async';
  pic.src = im.src;
  tile.append(pic);
  if (removable) {
    const rx = document.createElement('button');
    rx.type = 'button';
    rx.className = 'rx';
    rx.textContent = '×';
    rx.setAttribute('aria-label', 'Diese Referenz entfernen');
    rx.addEventListener('click', (e) => {
      e.stopPropagation();
      removeRef(im);
    });
    tile.append(rx);
  }
  return tile;
}

/** Rebuilds the reference zone from REFS: class, tag and the tile grid. */
export function drawRefs() {
  const zone = $('dRef');
  zone.querySelector(':scope > .refs')?.remove();
  const n = REFS.length;
  zone.classList.toggle('has', n > 0);
  zone.querySelector('.tag').textContent = n > 1 ? 'Referenz · ' + n + ' Bilder' : 'Referenz · der Look';
  if (!n) return;
  const grid = document.createElement('div');
  grid.className = n > 4 ? 'refs many' : 'refs';
  grid.dataset.n = n;
  // Tiles stand in at most two rows, so that every remove button finds room beside the zone's
  // own buttons: more than four take as many columns as half their count needs.
  const cols = n > 4 ? Math.ceil(n / 2) : 2;
  if (n > 4) grid.style.setProperty('--cols', cols);
  // Tiles that reach the zone's bottom (class low) lift their remove button above the add button.
  const low = (i) => n === 2 || (n === 3 && i === 0) || i >= cols;
  REFS.forEach((im, i) => grid.append(refTile(im, n > 1, low(i))));
  zone.prepend(grid);
}

// Pictures decode at their own pace, so a load may end after the user has chosen otherwise; the
// user's latest choice must win. Clearing or replacing the reference set starts a new set, and
// loads begun for an earlier set add nothing to it. Every still choice (or clearing) has a
// number, and only the latest choice's load may take effect.
let refSet = 0;
let stillChoice = 0;

/**
 * Appends the decodable pictures of urls to the reference set, one after another, unless the
 * set is cleared or replaced meanwhile. Separate calls append as their loads complete.
 */
export async function addRefs(urls) {
  const set = refSet;
  for (const url of urls) {
    let im = null;
    try {
      im = await loadImg(url);
    } catch {
      // not a usable picture: left out
    }
    if (set !== refSet) return;
    if (im) REFS.push(im);
  }
  REF = REFS[0] ?? null;
  drawRefs();
  analyseAll();
  schedule();
}

/** Replaces the reference set ("ref") or the still ("src") by the picture of url, or clears it. */
export function useImage(kind, url) {
  return kind === 'ref' ? useRefs(url) : useStill(url, chooseStill());
}

async function useRefs(url) {
  REFS.length = 0;
  refSet++;
  if (url) return addRefs([url]);
  REF = null;
  drawRefs();
  analyseAll();
  schedule();
}

/** Takes the number of a new still choice: loads of every earlier choice are dropped. */
export function chooseStill() {
  return ++stillChoice;
}

/**
 * Sets the still to the picture of url, or clears it with no url, for the still choice `choice`
 * (from chooseStill). Nothing happens when a later choice has been made by the time the picture
 * has loaded, nor when it cannot be decoded: the previous still stays.
 */
export async function useStill(url, choice) {
  let im = null;
  if (url) {
    try {
      im = await loadImg(url);
    } catch {
      return;
    }
  }
  if (choice !== stillChoice) return;
  SRC = im;
  setDrop('dSrc', url);
  analyseAll();
  schedule();
}

/**
 * Statistics of the merged references and of the still (decoded through the selected profile
 * unless it is Rec.709), the lightness curve between them, and whether a LUT can be built.
 */
export function analyseAll() {
  const refStats = REFS.length
    ? analyse(mergeRefs(REFS.map((im) => pixels(im, ANALYSIS_MAX).data)), false)
    : null;
  const srcStats = SRC ? analyse(pixels(SRC, ANALYSIS_MAX).data, P.prof !== '709') : null;
  setAnalysis(refStats, srcStats, refStats && srcStats ? lCurve(srcStats, refStats) : null);
  $('dl').disabled = !(REF || SRC);
}

const isImageType = (f) => f.type.startsWith('image/');

/** Installs a drop zone's handlers: chooser, clear button, dragging and dropping files. */
export function wireDropZone(id, kind) {
  const zone = $(id);
  const input = zone.querySelector('input[type=file]');
  const take = (files) => (kind === 'ref'
    ? addRefs(files.map((f) => URL.createObjectURL(f)))
    : useImage('src', URL.createObjectURL(files[0])));

  zone.addEventListener('click', (e) => {
    const t = e.target;
    // The chooser's own click bubbles up here as well and must not open a second one.
    if (t === input || t.classList.contains('x') || t.classList.contains('rx')) return;
    input.click();
  });
  zone.querySelector('.x').addEventListener('click', (e) => {
    e.stopPropagation();
    useImage(kind, null);
  });
  if (kind === 'ref') {
    zone.querySelector('.addref').addEventListener('click', (e) => {
      e.stopPropagation();
      input.click();
    });
  }
  input.addEventListener('change', () => {
    const files = [...input.files].filter((f) => isImageType(f) || CHOOSER_NAMES.test(f.name));
    if (files.length) take(files);
    input.value = '';
  });

  const accept = (e) => {
    e.preventDefault();
    zone.classList.add('over');
  };
  zone.addEventListener('dragenter', accept);
  zone.addEventListener('dragover', accept);
  zone.addEventListener('dragleave', (e) => {
    if (!zone.contains(e.relatedTarget)) zone.classList.remove('over');
  });
  zone.addEventListener('drop', (e) => {
    e.preventDefault();
    zone.classList.remove('over');
    const files = [...(e.dataTransfer?.files ?? [])].filter(isImageType);
    if (files.length) take(files);
  });
}
