// The preview's per-pixel paths, which run without a lattice: the slider adjustments on a
// reference itself (reference-only case) and the profile's conversion alone (before mode
// "base"). Both encode for Rec.709 gamma 2.4 and store bytes into a clamped byte array.
import { baseRGB } from "./working-space.js";
import { adjust } from "./adjust.js";
import { encode } from "./outputs.js";

const PREVIEW_OUT = "709_24";

// Reference-only case under a log profile: the sliders on the reference itself, no look.
function adjusted(r, g, b, t) {
  t[0] = r; t[1] = g; t[2] = b;
  encode(adjust(t), PREVIEW_OUT);
}

// Before mode "base": the selected profile's conversion alone, without look or sliders.
function converted(r, g, b, t) {
  encode(baseRGB(r, g, b, t), PREVIEW_OUT);
}

/** The per-pixel paths by name. */
export const PIXEL_PATHS = { adjusted, converted };

// A result depends on the pixel's bytes alone and pictures repeat colours a lot, so each colour
// is computed once per call: the results of up to half as many colours as the table has places
// are kept in an open-addressing table, later ones are computed every time. The table has twice
// as many places as the call has pixels (at most 2^19), so emptying it stays cheap for a band.
const MEMO_MAX_BITS = 19;

let keys = null, vals = null; // the table, allocated once per size and emptied on every call

/**
 * Runs the path named pathName for every RGBA pixel of src (the bytes / 255 in, display values
 * 0..1 out) and stores the results as bytes in dst (a clamped array: rounded, clamped), alpha 255.
 */
export function mapPixels(pathName, src, dst) {
  const colour = PIXEL_PATHS[pathName];
  let bits = 4;
  while (bits < MEMO_MAX_BITS && 1 << bits < src.length / 2) bits++;
  const size = 1 << bits, mask = size - 1;
  if (keys && keys.length === size) keys.fill(0);
  else [keys, vals] = [new Int32Array(size), new Int32Array(size)];
  const t = [0, 0, 0];
  let stored = 0;
  for (let i = 0; i < src.length; i += 4) {
    const key = ((src[i] << 16) | (src[i + 1] << 8) | src[i + 2]) + 1;
    let h = Math.imul(key, 0x9e3779b1) >>> (32 - bits);
    while (keys[h] !== 0 && keys[h] !== key) h = (h + 1) & mask;
    if (keys[h] === key) {
      const v = vals[h];
      dst[i] = v >>> 16; dst[i + 1] = (v >>> 8) & 255; dst[i + 2] = v & 255;
    } else {
      colour(src[i] / 255, src[i + 1] / 255, src[i + 2] / 255, t);
      dst[i] = t[0] * 255; dst[i + 1] = t[1] * 255; dst[i + 2] = t[2] * 255;
      if (stored < size / 2) {
        keys[h] = key;
        vals[h] = (dst[i] << 16) | (dst[i + 1] << 8) | dst[i + 2];
        stored++;
      }
    }
  dst[i + 3] = 255;
  }
}
