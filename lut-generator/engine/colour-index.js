// The distinct colours of a picture. Every per-pixel result of the preview (trilinear pass,
// per-pixel paths) depends on the pixel's three bytes alone, so it is computed once per distinct
// colour and then spread to the pixels; a photo has far fewer colours than pixels.

/**
 * The distinct RGB colours of RGBA pixels px, in order of first appearance: `colours` holds them
 * as RGBA (alpha 255), `index` the number of each pixel's colour.
 */
export function indexColours(px) {
  const count = px.length / 4;
  // Open-addressing table from 24-bit RGB + 1 to the colour's number, at most half full.
  let bits = 4;
  while (1 << bits < 2 * count) bits++;
  const mask = (1 << bits) - 1;
  const keys = new Int32Array(1 << bits), nums = new Int32Array(1 << bits);
  const index = new Uint32Array(count);
  const rgb = new Uint32Array(count);
  let n = 0;
  for (let p = 0, i = 0; p < count; p++, i += 4) {
    const key = ((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]) + 1;
    let h = Math.imul(key, 0x9e3779b1) >>> (32 - bits);
    while (keys[h] !== 0 && keys[h] !== key) h = (h + 1) & mask;
    if (keys[h] === 0) {
      keys[h] = key;
      nums[h] = n;
      rgb[n++] = key - 1;
    }
    index[p] = nums[h];
  }
  const colours = new Uint8ClampedArray(n * 4);
  for (let k = 0; k < n; k++) {
    colours[4 * k] = rgb[k] >>> 16;
    colours[4 * k + 1] = (rgb[k] >>> 8) & 255;
    colours[4 * k + 2] = rgb[k] & 255;
    colours[4 * k + 3] = 255;
  }
  return { colours, index };
}

/** Writes the RGBA result of each pixel's colour (values, one per colour) into dst. */
export function spreadColours(values, index, dst) {
  const from = new Uint32Array(values.buffer, values.byteOffset, values.length / 4);
  const to = new Uint32Array(dst.buffer, dst.byteOffset, dst.length / 4);
  for (let p = 0; p < index.length; p++) to[p] = from[index[p]];
}

/**
 * The entries of an N-point lattice that applyLUT reads for the RGBA colours given: the eight
 * corners of each colour's cell, as a mask of N³ flags in lattice order. Entries outside it
 * never reach these colours, so they need not be computed.
 */
export function latticeMask(colours, N) {
  const cell = cellOfByte(N);
  const mask = new Uint8Array(N * N * N);
  for (let i = 0; i < colours.length; i += 4) {
    const e = (cell[colours[i + 2]] * N + cell[colours[i + 1]]) * N + cell[colours[i]];
    mask[e] = mask[e + 1] = mask[e + N] = mask[e + N + 1] = 1;
    const f = e + N * N;
    mask[f] = mask[f + 1] = mask[f + N] = mask[f + N + 1] = 1;
  }
  return mask;
}

/**
 * Puts the colours in the order of the N-point lattice cells they read (blue cell slowest, then
 * green, then red) and renumbers index to match, both in place. The trilinear pass over them then
 * walks the lattice in order instead of jumping across it, which keeps its reads in the cache.
 * A counting sort: linear in the number of colours.
 */
export function sortByCell(colours, index, N) {
  const n = colours.length / 4, cells = (N - 1) ** 3;
  const cell = cellOfByte(N);
  const key = new Uint32Array(n);
  const start = new Uint32Array(cells + 1);
  for (let k = 0; k < n; k++) {
    const i = 4 * k;
    key[k] = (cell[colours[i + 2]] * (N - 1) + cell[colours[i + 1]]) * (N - 1) + cell[colours[i]];
    start[key[k] + 1]++;
  }
  for (let c = 0; c < cells; c++) start[c + 1] += start[c];
  const place = new Uint32Array(n);
  for (let k = 0; k < n; k++) place[k] = start[key[k]]++;
  const words = new Uint32Array(colours.buffer, colours.byteOffset, n);
  const sorted = new Uint32Array(n);
  for (let k = 0; k < n; k++) sorted[place[k]] = words[k];
  words.set(sorted);
  for (let p = 0; p < index.length; p++) index[p] = place[index[p]];
}

// The lower cell index of every byte value on an N-point axis, as applyLUT computes it.
function cellOfByte(N) {
  const cell = new Int32Array(256);
  for (let v = 0; v < 256; v++) cell[v] = Math.min(N - 2, Math.trunc((v / 255) * (N - 1)));
  return cell;
}
