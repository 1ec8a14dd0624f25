// What the X server shows of a window: its image as `xwd` dumps it (what a user sees, unlike a
// WebDriver screenshot, which the web process draws for itself).
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

/**
 * Reads an XWD dump of a true-colour window (32 bits a pixel, the server's usual format).
 * Gives { width, height, pixel(x, y) → [r, g, b] }.
 */
export function readXwd(bytes) {
  const field = (i) => bytes.readUInt32BE(4 * i);
  const [headerSize, format, width, height, byteOrder, bitsPerPixel, bytesPerLine] =
    [field(0), field(2), field(4), field(5), field(7), field(11), field(12)];
  const masks = [field(14), field(15), field(16)];
  const colours = field(19);
  if (format !== 2 || bitsPerPixel !== 32) throw new Error(`unexpected XWD format ${format}, ${bitsPerPixel} bits`);
  const start = headerSize + 12 * colours;
  const shift = (mask) => 31 - Math.clz32(mask & -mask);
  return {
    width,
    height,
    pixel(x, y) {
      const at = start + y * bytesPerLine + 4 * x;
      const value = byteOrder === 0 ? bytes.readUInt32LE(at) : bytes.readUInt32BE(at);
      return masks.map((mask) => (value & mask) >>> shift(mask));
    },
  };
}

/** The X server's current image of window `id` on the desktop. */
export async function windowImage(desktop, id) {
  const { stdout } = await run('xwd', ['-silent', '-id', id], { env: desktop.env, encoding: 'buffer', maxBuffer: 64 << 20 });
  return readXwd(stdout);
}

/** The number of different colours in a box of an image: { x, y, width, height }. */
export function colourCount(image, box) {
  const seen = new Set();
  for (let y = box.y; y < box.y + box.height; y++) {
    for (let x = box.x; x < box.x + box.width; x++) seen.add(image.pixel(x, y).join());
  }
  return seen.size;
}
