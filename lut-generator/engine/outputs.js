// Outputs: the ten output colour spaces, the selection state (profile and output with their
// gamut matrices) and the output encoding (linear gamut conversion, then the transfer curve).
import { clamp, to709, from709 } from "./colour-spaces.js";
import { IN } from "./decoders.js";

/** Output groups, rows [id, label, gamut key, transfer key, short name]. */
export const OUTPUTS = [
  ["SDR", [
    ["709_24", "Rec.709 · Gamma 2.4 (Standard)", "rec709", "g24", "Rec709"],
    ["709_22", "Rec.709 · Gamma 2.2", "rec709", "g22", "Rec709-G22"],
    ["srgb", "sRGB (Web, Social Media)", "rec709", "srgb", "sRGB"],
    ["dp3", "Display P3 (Apple-Bildschirme)", "p3d65", "srgb", "DisplayP3"],
    ["2020_24", "Rec.2020 · Gamma 2.4 (Wide Gamut SDR)", "rec2020", "g24", "Rec2020"],
    ["p3_26", "P3-D65 · Gamma 2.6 (Kino)", "p3d65", "g26", "P3D65-G26"],
    ["dci_26", "DCI-P3 · Gamma 2.6 (Kino, DCI-Weiß)", "dcip3", "g26", "DCIP3"],
  ]],
  ["HDR", [
    ["2020_pq", "Rec.2020 · PQ / HDR10 (ST 2084)", "rec2020", "pq", "Rec2020-PQ"],
    ["2020_hlg", "Rec.2020 · HLG", "rec2020", "hlg", "Rec2020-HLG"],
    ["p3_pq", "P3-D65 · PQ (HDR)", "p3d65", "pq", "P3D65-PQ"],
  ]],
];

/** Output records by id: {id, name (the label), gamut, tf, short, hdr}. */
export const OUT = {};
for (const [group, rows] of OUTPUTS) {
  for (const [id, name, gamut, tf, short] of rows) {
    OUT[id] = { id, name, gamut, tf, short, hdr: group === "HDR" };
  }
}

/** The selection: input profile id and output id. Change it, then call setProfiles(). */
export const P = { prof: "sg3c", out: "709_24" };

/** Linear light of the selected profile's gamut → linear Rec.709. */
export let MIN = to709(IN[P.prof].gamut);
/** Linear Rec.709 → linear light of the selected output's gamut. */
export let MOUT = from709(OUT[P.out].gamut);

/** Recomputes both gamut matrices from the current selection P. */
export function setProfiles() {
  MIN = to709(IN[P.prof].gamut);
  MOUT = from709(OUT[P.out].gamut);
}

// SMPTE ST 2084 constants.
const M1 = 0.1593017578125;
const M2 = 78.84375;
const C1 = 0.8359375;
const C2 = 18.8515625;
const C3 = 18.6875;

/** PQ inverse EOTF (SMPTE ST 2084): luminance in cd/m² → signal. */
export function pqEnc(nits) {
  const y = Math.pow(Math.max(0, nits) / 10000, M1);
  return Math.pow((C1 + C2 * y) / (1 + C3 * y), M2);
}

// ITU-R BT.2100 HLG constants.
const HA = 0.17883277;
const HB = 0.28466892;
const HC = 0.55991073;

/** HLG OETF (ITU-R BT.2100), e ≥ 0 with 1 the top of the HLG range. */
export function hlgEnc(e) {
  return e <= 1 / 12 ? Math.sqrt(3 * e) : HA * Math.log(12 * e - HB) + HC;
}

const INV24 = 1 / 2.4;
const INV22 = 1 / 2.2;
const INV26 = 1 / 2.6;

function transfer(tf, v) {
  if (tf === "g24") return Math.pow(clamp(v, 0, 1), INV24);
  if (tf === "g22") return Math.pow(clamp(v, 0, 1), INV22);
  if (tf === "g26") return Math.pow(clamp(v, 0, 1), INV26);
  if (tf === "srgb") {
    const c = clamp(v, 0, 1);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * Math.pow(c, INV24) - 0.055;
  }
  if (tf === "pq") return pqEnc(clamp(v, 0, 1.25) * 203);
  return hlgEnc(clamp(v, 0, 1.2) * 0.2647);
}

/** Working-space colour o → code values of output outId (each 0..1), written into o. */
export function encode(o, outId) {
  const rec = OUT[outId];
  const m = rec.gamut === "rec709" ? null : outId === P.out ? MOUT : from709(rec.gamut);
  let r = o[0] < 0 ? -Math.pow(-o[0], 2.4) : Math.pow(o[0], 2.4);
  let g = o[1] < 0 ? -Math.pow(-o[1], 2.4) : Math.pow(o[1], 2.4);
  let b = o[2] < 0 ? -Math.pow(-o[2], 2.4) : Math.pow(o[2], 2.4);
  if (m !== null) {
    const lr = r, lg = g, lb = b;
    r = m[0][0] * lr + m[0][1] * lg + m[0][2] * lb;
    g = m[1][0] * lr + m[1][1] * lg + m[1][2] * lb;
    b = m[2][0] * lr + m[2][1] * lg + m[2][2] * lb;
  }
  o[0] = transfer(rec.tf, r);
  o[1] = transfer(rec.tf, g);
  o[2] = transfer(rec.tf, b);
  return o;
}
