import { test } from "node:test";
import assert from "node:assert/strict";
import {
  P, V, DEF, setProfiles, mapPixels, adjust, baseRGB, encode,
} from "../../lut-generator/engine/index.js";

// Every pixel through the path by itself, without the table of computed colours.
function direct(px, colour) {
  const out = new Uint8ClampedArray(px.length);
  const t = [0, 0, 0];
  for (let i = 0; i < px.length; i += 4) {
    colour(px[i] / 255, px[i + 1] / 255, px[i + 2] / 255, t);
    out[i] = t[0] * 255; out[i + 1] = t[1] * 255; out[i + 2] = t[2] * 255; out[i + 3] = 255;
  }
  return out;
}

const PATHS = {
  adjusted: (r, g, b, t) => { t[0] = r; t[1] = g; t[2] = b; encode(adjust(t), "709_24"); },
  converted: (r, g, b, t) => encode(baseRGB(r, g, b, t), "709_24"),
};

test("per-pixel paths equal the pixel-by-pixel result, for a small band and past the table's capacity", () => {
  P.prof = "vlog"; setProfiles();
  Object.assign(V, DEF, { temp: 30, sat: -20, h_blue: 40 });
  // 2^18 + 2^14 different colours (more than the largest table keeps), then repeats of them.
  const unique = (1 << 18) + (1 << 14), count = unique + (1 << 14);
  const big = new Uint8ClampedArray(count * 4);
  for (let p = 0; p < count; p++) {
    const c = (p % unique) * 61;
    big.set([c & 255, (c >> 8) & 255, (c >> 16) & 255, p & 255], p * 4);
  }
  const band = big.slice(0, 40 * 4);
  band.copyWithin(80, 0, 80); // a band with repeated colours and a tiny table
  try {
    for (const [name, colour] of Object.entries(PATHS)) {
      for (const px of [band, big]) {
        const got = new Uint8ClampedArray(px.length);
        mapPixels(name, px, got);
        assert.deepEqual(got, direct(px, colour), `${name}, ${px.length / 4} pixels`);
      }
    }
  } finally {
    P.prof = "sg3c"; setProfiles();
    Object.assign(V, DEF);
  }
});
