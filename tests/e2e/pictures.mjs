// Small PNG pictures drawn in the test, so the journeys upload real images
// without any file from outside the repository.
import { deflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** An RGBA PNG of width × height whose pixel (x, y) is paint(x, y) → [r, g, b, a]. */
export function png(width, height, paint) {
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 4 + 1);
    raw[row] = 0; // no filter
    for (let x = 0; x < width; x++) raw.set(paint(x, y), row + 1 + x * 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8-bit RGBA, no interlace
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** A round school crest: a gold ring around a blue disc with a white cross-bar. */
export function crestPng(size = 96) {
  const c = (size - 1) / 2;
  return png(size, size, (x, y) => {
    const r = Math.hypot(x - c, y - c) / c;
    if (r > 1) return [0, 0, 0, 0];
    if (r > 0.82) return [214, 160, 32, 255];
    if (Math.abs(x - c) < size * 0.06 || (Math.abs(y - c * 0.9) < size * 0.05 && r < 0.6)) return [255, 255, 255, 255];
    return [18, 41, 77, 255];
  });
}

/** A signature: a dark blue wavy stroke on a transparent ground. */
export function signaturePng(width = 180, height = 60) {
  return png(width, height, (x, y) => {
    const wave = height / 2 + Math.sin(x / 9) * (height / 4) * Math.cos(x / 37);
    return Math.abs(y - wave) < 2.2 && x > 8 && x < width - 8 ? [20, 40, 120, 255] : [0, 0, 0, 0];
  });
}
