// The preview's per-pixel paths, which run without a lattice: the slider adjustments on a
// reference itself (reference-only case) and the profile's conversion alone (before mode
// "base"). Both encode for Rec.709 gamma 2.4 and store bytes into a clamped byte array.
import { baseRGB } from "./working-space.js";
import { channelTables, adjustLinear } from "./adjust.js";
import { encode } from "./outputs.js";

const PREVIEW_OUT = "709_24";

// Each path, made for the state installed now, maps a colour's bytes (r, g, b) to display values
// in t.
const PIXEL_PATHS = {
  // Reference-only case under a log profile: the sliders on the reference itself, no look. The
  // part of adjust that treats the channels apart is looked up per byte value.
  adjusted() {
    const [red, green, blue] = channelTables();
    return (r, g, b, t) => encode(adjustLinear(red[r], green[g], blue[b], t), PREVIEW_OUT);
  },
  // Before mode "base": the selected profile's conversion alone, without look or sliders.
  converted() {
    return (r, g, b, t) => encode(baseRGB(r / 255, g / 255, b / 255, t), PREVIEW_OUT);
  },
};

/**
 * Runs the path named pathName for every RGBA pixel of src (the bytes / 255 in, display values
 * 0..1 out) and stores the results as bytes in dst (a clamped array: rounded, clamped), alpha 255.
 * Callers pass distinct colours (see indexColours), so nothing is remembered between pixels.
 */
export function mapPixels(pathName, src, dst) {
  const colour = PIXEL_PATHS[pathName]();
  const t = [0, 0, 0];
  for (let i = 0; i < src.length; i += 4) {
    colour(src[i], src[i + 1], src[i + 2], t);
    dst[i] = t[0] * 255; dst[i + 1] = t[1] * 255; dst[i + 2] = t[2] * 255;
    dst[i + 3] = 255;
  }
}
