// OKLab of working-space colours. Linear light is the sign-preserving 2.4 power of the
// working space; the published OKLab matrices (Björn Ottosson, 2020) are used unchanged.
import { spow } from "./colour-spaces.js";

/** Module scratch triples: `lab` is shared by look and adjust, `tmp` is used by look. */
export const lab = [0, 0, 0];
export const tmp = [0, 0, 0];

const INV24 = 1 / 2.4;

/** Working-space colour → OKLab (L, a, b), written into o. */
export function toLab(r, g, b, o) {
  return linearToLab(spow(r, 2.4), spow(g, 2.4), spow(b, 2.4), o);
}

/** Linear light (the sign-preserving 2.4 power of a working-space colour) → OKLab, into o. */
export function linearToLab(lr, lg, lb, o) {
  const l = Math.cbrt(0.4122214708 * lr + 0.5363325363 * lg + 0.0514459929 * lb);
  const m = Math.cbrt(0.2119034982 * lr + 0.6806995451 * lg + 0.1073969566 * lb);
  const s = Math.cbrt(0.0883024619 * lr + 0.2817188376 * lg + 0.6299787005 * lb);
  o[0] = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
  o[1] = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
  o[2] = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
  return o;
}

/** OKLab → working-space colour, written into o; nothing is clipped. */
export function fromLab(L, a, b, o) {
  const l_ = L + 0.3963377774 * a + 0.2158037573 * b;
  const m_ = L - 0.1055613458 * a - 0.0638541728 * b;
  const s_ = L - 0.0894841775 * a - 1.2914855480 * b;
  const l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
  o[0] = spow(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s, INV24);
  o[1] = spow(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s, INV24);
  o[2] = spow(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s, INV24);
  return o;
}
