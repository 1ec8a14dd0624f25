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

/**
 * Runs the path named pathName for every RGBA pixel of src (the bytes / 255 in, display values
 * 0..1 out) and stores the results as bytes in dst (a clamped array: rounded, clamped), alpha 255.
 * Callers pass distinct colours (see indexColours), so nothing is remembered between pixels.
 */
export function mapPixels(pathName, src, dst) {
  const colour = PIXEL_PATHS[pathName];
  const t = [0, 0, 0];
  for (let i = 0; i < src.length; i += 4) {
    colour(src[i] / 255, src[i + 1] / 255, src[i + 2] / 255, t);
    dst[i] = t[0] * 255; dst[i + 1] = t[1] * 255; dst[i + 2] = t[2] * 255;
    dst[i + 3] = 255;
  }
}
