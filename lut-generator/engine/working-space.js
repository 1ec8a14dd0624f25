// Camera code values → working space: log decode, gamut to Rec.709, highlight roll-off,
// display power 1/2.4.
import { IN, LOG } from "./decoders.js";
import { P, MIN } from "./outputs.js";

/** Extended Reinhard roll-off with white 8 after a gain of 1.25 (6.4 → exactly 1). */
export function tone(x) {
  const xp = Math.max(0, x) * 1.25;
  return (xp * (1 + xp / 64)) / (1 + xp);
}

const INV24 = 1 / 2.4;

function toWorking(v) {
  return v >= 0
    ? Math.pow(Math.min(1, tone(v)), INV24)
    : -Math.pow(Math.min(1, -v * 1.25), INV24);
}

/** Code values of the selected profile → working-space colour, written into o. */
export function baseRGB(r, g, b, o) {
  const curve = IN[P.prof].curve;
  if (curve === null) {
    o[0] = r; o[1] = g; o[2] = b;
    return o;
  }
  const dec = LOG[curve];
  return linearToWorking(dec(r), dec(g), dec(b), o);
}

/** Scene light in the selected profile's gamut → working space (the matrix and tone steps of baseRGB). */
export function linearToWorking(lr, lg, lb, o) {
  const m = MIN;
  o[0] = toWorking(m[0][0] * lr + m[0][1] * lg + m[0][2] * lb);
  o[1] = toWorking(m[1][0] * lr + m[1][1] * lg + m[1][2] * lb);
  o[2] = toWorking(m[2][0] * lr + m[2][1] * lg + m[2][2] * lb);
  return o;
}
