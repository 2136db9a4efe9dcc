#!/usr/bin/env python3
"""Turns an X window dump (xwd -root, ZPixmap, 24/32 bits a pixel) into a PNG.

Usage: xwd2png.py IN.xwd OUT.png. Only the standard library is used.
"""
import struct
import sys
import zlib

HEADER_FIELDS = 25  # 32-bit big-endian words of the XWD header


def convert(src: bytes) -> bytes:
    if len(src) < HEADER_FIELDS * 4:
        raise ValueError("too short for an XWD header")
    hdr = struct.unpack(">%dI" % HEADER_FIELDS, src[: HEADER_FIELDS * 4])
    header_size, version, pixmap_format = hdr[0], hdr[1], hdr[2]
    width, height = hdr[4], hdr[5]
    byte_order, bits_per_pixel, bytes_per_line = hdr[7], hdr[11], hdr[12]
    red_mask, green_mask, blue_mask = hdr[14], hdr[15], hdr[16]
    ncolors = hdr[19]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError("unsupported XWD image (version %d, format %d, %d bpp)" % (version, pixmap_format, bits_per_pixel))
    offset = header_size + ncolors * 12
    step = bits_per_pixel // 8
    if offset + bytes_per_line * height > len(src):
        raise ValueError("XWD image data cut short")

    def shift(mask):
        s = 0
        while mask and not mask & 1:
            mask >>= 1
            s += 1
        return s

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    order = "little" if byte_order == 0 else "big"
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        line = src[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        for x in range(0, width * step, step):
            px = int.from_bytes(line[x: x + step], order)
            rows += bytes(((px & red_mask) >> rs, (px & green_mask) >> gs, (px & blue_mask) >> bs))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        png = convert(data)
    except ValueError as e:
        print("xwd2png: %s" % e, file=sys.stderr)
        return 1
    with open(sys.argv[2], "wb") as f:
        f.write(png)
    return 0


if __name__ == "__main__":
    sys.exit(main())
