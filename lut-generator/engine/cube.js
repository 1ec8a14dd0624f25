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

// Character codes of "0", "." and the separators.
const ZERO = 48, DOT = 46, SPACE = 32, LF = 10;

// The three digit codes of 000 to 999.
const DIGITS = new Uint8Array(3000);
for (let i = 0; i < 1000; i++) {
  DIGITS[3 * i] = ZERO + Math.floor(i / 100);
  DIGITS[3 * i + 1] = ZERO + (Math.floor(i / 10) % 10);
  DIGITS[3 * i + 2] = ZERO + (i % 10);
}

// Writes one value as "0.dddddd" or "1.000000" at pos: the float's exact value rounded to the
// nearest multiple of 1e-6, halves up. A 32-bit float times 1e6 is exact in a double (24 + 14
// significant bits), and so is adding 0.5 wherever it can decide the rounding. (The lattice holds
// 32-bit floats already; fround only keeps that true for any array passed in.)
function putValue(codes, pos, v) {
  const n = Math.floor(Math.fround(v) * 1e6 + 0.5);
  codes[pos + 1] = DOT;
  if (n >= 1000000) {
    codes[pos] = ZERO + 1;
    codes[pos + 2] = codes[pos + 3] = codes[pos + 4] = codes[pos + 5] = codes[pos + 6] = codes[pos + 7] = ZERO;
    return;
  }
  codes[pos] = ZERO;
  const hi = Math.floor(n / 1000) * 3, lo = (n % 1000) * 3;
  codes[pos + 2] = DIGITS[hi]; codes[pos + 3] = DIGITS[hi + 1]; codes[pos + 4] = DIGITS[hi + 2];
  codes[pos + 5] = DIGITS[lo]; codes[pos + 6] = DIGITS[lo + 1]; codes[pos + 7] = DIGITS[lo + 2];
}

/** The bytes of one data line: three values of 8 characters, two spaces and a line feed. */
export const LINE_BYTES = 27;

// Writes the data line of the lattice entry at index i (red, green, blue) at pos: 27 codes.
function putLine(codes, pos, lattice, i) {
  putValue(codes, pos, lattice[i]);
  codes[pos + 8] = SPACE;
  putValue(codes, pos + 9, lattice[i + 1]);
  codes[pos + 17] = SPACE;
  putValue(codes, pos + 18, lattice[i + 2]);
  codes[pos + 26] = LF;
}

/** The header of the .cube text, up to and including the empty line before the data. */
export function cubeHeader(N, inputRecord, outputRecord, lookName) {
  return [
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
}

/**
 * The data lines of every entry of a lattice, or of a run of its blue planes, as ASCII bytes
 * (LINE_BYTES per entry): the bytes of cubeText after its header; written into codes if given.
 */
export function cubeLines(lattice, codes = new Uint8Array((lattice.length / 3) * LINE_BYTES)) {
  const count = lattice.length / 3;
  for (let k = 0; k < count; k++) putLine(codes, LINE_BYTES * k, lattice, 3 * k);
  return codes;
}

// Data lines per text chunk: the character codes of a chunk are collected in a plain array
// and turned into a string at once, which engines do far faster than per-line strings.
const CHUNK_LINES = 300;

/** The complete .cube text of a lattice of size N. */
export function cubeText(lattice, N, inputRecord, outputRecord, lookName) {
  const parts = [cubeHeader(N, inputRecord, outputRecord, lookName)];
  const count = N * N * N;
  const codes = new Array(CHUNK_LINES * 27).fill(0);
  for (let first = 0; first < count; first += CHUNK_LINES) {
    const lines = Math.min(CHUNK_LINES, count - first);
    if (lines < CHUNK_LINES) codes.length = lines * 27;
    for (let k = 0; k < lines; k++) putLine(codes, 27 * k, lattice, 3 * (first + k));
    parts.push(String.fromCharCode.apply(null, codes));
  }
  return parts.join("");
}
