// The .cube text (Cube LUT format, 3D) and its file name.

/** Folds a text to printable ASCII: German umlauts and ß spelled out, other characters dropped,
 *  straight double quotes turned into apostrophes. */
export function ascii(text) {
  return text
    .replace(/ä/g, "ae").replace(/ö/g, "oe").replace(/ü/g, "ue")
    .replace(/Ä/g, "Ae").replace(/Ö/g, "Oe").replace(/Ü/g, "Ue")
    .replace(/ß/g, "ss")
    .replace(/[^\x20-\x7E]/g, "")
    .replace(/"/g, "'");
}

export const DEFAULT_LOOK_NAME = "Cadrelle Look";

/** The look name of the name field's value: trimmed, or the default when that leaves nothing. */
export function cubeLookName(raw) {
  return raw.trim() || DEFAULT_LOOK_NAME;
}

/** File name: QV_<look>_<input short>_to_<output short>_<N>.cube. */
export function cubeFileName(lookName, inputRecord, outputRecord, N) {
  const name = ascii(cubeLookName(lookName)).replace(/[^A-Za-z0-9_-]+/g, "_");
  return "QV_" + name + "_" + inputRecord.short + "_to_" + outputRecord.short + "_" + N + ".cube";
}

// Bytes of "0", "." and the separators.
const ZERO = 48, DOT = 46, SPACE = 32, LF = 10;

// Writes one value as "0.dddddd" or "1.000000" at pos: the float's exact value rounded to the
// nearest multiple of 1e-6, halves up. A 32-bit float times 1e6 is exact in a double (24 + 14
// significant bits), and so is adding 0.5 wherever it can decide the rounding.
function putValue(bytes, pos, v) {
  let n = Math.floor(v * 1e6 + 0.5);
  bytes[pos + 1] = DOT;
  if (n >= 1000000) {
    bytes[pos] = ZERO + 1;
    n = 0;
  } else {
    bytes[pos] = ZERO;
  }
  for (let i = pos + 7; i > pos + 1; i--) {
    const q = Math.floor(n / 10);
    bytes[i] = ZERO + (n - q * 10);
    n = q;
  }
}

// Bytes → string in chunks (the text is printable ASCII and LF only).
function bytesToString(bytes) {
  const parts = [];
  const CHUNK = 8192;
  for (let i = 0; i < bytes.length; i += CHUNK) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK)));
  }
  return parts.join("");
}

/** The complete .cube text of a lattice of size N. */
export function cubeText(lattice, N, inputRecord, outputRecord, lookName) {
  const header = [
    "# Cadrelle - Nimbra LUT Generator",
    "# Input: " + ascii(inputRecord.name) + " - Output: " + ascii(outputRecord.name),
    "# (c) 2026 Cadrelle. Alle Rechte vorbehalten.",
    'TITLE "' + ascii(cubeLookName(lookName)) + '"',
    "LUT_3D_SIZE " + N,
    "DOMAIN_MIN 0.0 0.0 0.0",
    "DOMAIN_MAX 1.0 1.0 1.0",
    "",
    "",
  ].join("\n");
  const count = N * N * N;
  const bytes = new Uint8Array(count * 27);
  let p = 0;
  for (let i = 0; i < count * 3; i += 3) {
    putValue(bytes, p, lattice[i]);
    bytes[p + 8] = SPACE;
    putValue(bytes, p + 9, lattice[i + 1]);
    bytes[p + 17] = SPACE;
    putValue(bytes, p + 18, lattice[i + 2]);
    bytes[p + 26] = LF;
    p += 27;
  }
  return header + bytesToString(bytes);
}
