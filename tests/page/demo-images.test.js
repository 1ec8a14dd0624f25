// The two demo pictures as stored in the page script: data URLs of baseline JPEGs with three
// components at 960 × 540.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO_REF, DEMO_SRC } from '../../lut-generator/demo-images.js';

const PREFIX = 'data:image/jpeg;base64,';

/** The frame header of a JPEG: which start-of-frame marker, size and component count. */
function frameHeader(bytes) {
  assert.equal(bytes.readUInt16BE(0), 0xffd8, 'starts with SOI');
  let i = 2;
  while (i < bytes.length) {
    assert.equal(bytes[i], 0xff, `marker at ${i}`);
    const marker = bytes[i + 1];
    const length = bytes.readUInt16BE(i + 2);
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return {
        marker,
        precision: bytes[i + 4],
        height: bytes.readUInt16BE(i + 5),
        width: bytes.readUInt16BE(i + 7),
        components: bytes[i + 9],
      };
    }
    i += 2 + length;
  }
  throw new Error('no frame header');
}

for (const [name, url] of [['DEMO_REF', DEMO_REF], ['DEMO_SRC', DEMO_SRC]]) {
  test(`${name} is a 960 × 540 baseline JPEG with three components`, () => {
    assert.ok(url.startsWith(PREFIX));
    const bytes = Buffer.from(url.slice(PREFIX.length), 'base64');
    assert.deepEqual(frameHeader(bytes), { marker: 0xc0, precision: 8, height: 540, width: 960, components: 3 });
    assert.equal(bytes.readUInt16BE(bytes.length - 2), 0xffd9, 'ends with EOI');
  });
}
