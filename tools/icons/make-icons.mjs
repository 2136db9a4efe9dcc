// Draws the program's icon and writes it as PNG files into icons/ at every
// size the program and its packages use. Run by hand when the artwork
// changes (`node tools/icons/make-icons.mjs`); the PNGs are committed and
// the build decodes them (tools/assetgen icon).
//
// The artwork: a rounded square in deep teal with a lighter rim, and a white
// signal mark: a dot with two concentric arcs opening to the upper right.
import { deflateSync } from 'node:zlib';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const outDir = path.join(root, 'icons');

const sizes = [
  [16, '16x16.png'],
  [24, '24x24.png'],
  [32, '32x32.png'],
  [48, '48x48.png'],
  [64, '64x64.png'],
  [128, '128x128.png'],
  [256, '128x128@2x.png'],
];

const SUPERSAMPLE = 4;

// Coverage of the shapes at one point of the unit square (0..1, y down):
// returns [r, g, b, a] with components in 0..1.
function shade(x, y) {
  const radius = 0.22;
  const inset = 0.04;
  const qx = Math.max(Math.abs(x - 0.5) - (0.5 - inset - radius), 0);
  const qy = Math.max(Math.abs(y - 0.5) - (0.5 - inset - radius), 0);
  const outside = Math.hypot(qx, qy) - radius;
  if (outside > 0) return [0, 0, 0, 0];
  const t = y;
  let r = 0.05 + 0.06 * (1 - t), g = 0.36 + 0.16 * (1 - t), b = 0.42 + 0.14 * (1 - t);
  if (outside > -0.025) { r += 0.12; g += 0.14; b += 0.14; }
  // Signal mark centred low-left, arcs towards the upper right.
  const cx = 0.34, cy = 0.66;
  const d = Math.hypot(x - cx, y - cy);
  const angle = Math.atan2(cy - y, x - cx);
  const inQuarter = angle > -0.15 && angle < Math.PI / 2 + 0.15;
  const white = d < 0.085 || (inQuarter && ((d > 0.2 && d < 0.28) || (d > 0.37 && d < 0.45)));
  if (white) return [0.97, 0.99, 1, 1];
  return [r, g, b, 1];
}

function render(size) {
  const rgba = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < SUPERSAMPLE; sy++) {
        for (let sx = 0; sx < SUPERSAMPLE; sx++) {
          const [cr, cg, cb, ca] = shade((px + (sx + 0.5) / SUPERSAMPLE) / size, (py + (sy + 0.5) / SUPERSAMPLE) / size);
          r += cr * ca; g += cg * ca; b += cb * ca; a += ca;
        }
      }
      const o = (py * size + px) * 4;
      const n = SUPERSAMPLE * SUPERSAMPLE;
      rgba[o + 3] = Math.round((a / n) * 255);
      if (a > 0) {
        rgba[o] = Math.round((r / a) * 255);
        rgba[o + 1] = Math.round((g / a) * 255);
        rgba[o + 2] = Math.round((b / a) * 255);
      }
    }
  }
  return rgba;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function png(size, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    rows[y * (size * 4 + 1)] = 0; // no filter
    rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

mkdirSync(outDir, { recursive: true });
for (const [size, name] of sizes) writeFileSync(path.join(outDir, name), png(size, render(size)));
