#!/usr/bin/env python3
# Converts xwd's dump of a window (24 or 32 bits per pixel, true colour) into a PNG file, cut to
# WIDTH x HEIGHT from the top left: xwd2png.py SCREEN.xwd OUT.png [WIDTH HEIGHT]
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", data[:100])
size, depth, width, height, order, bpp, stride = h[0], h[3], h[4], h[5], h[7], h[11], h[12]
masks = h[14:17]
if bpp not in (24, 32):
    sys.exit("xwd: %d bits per pixel, expected 24 or 32" % bpp)
n = bpp // 8
start = size + h[19] * 12
w, hgt = min(width, int(sys.argv[3]) if len(sys.argv) > 3 else width), min(height, int(sys.argv[4]) if len(sys.argv) > 4 else height)
shifts = [(m & -m).bit_length() - 1 for m in masks]
endian = "little" if order == 0 else "big"
rows = []
for y in range(hgt):
    line = data[start + y * stride:start + y * stride + w * n]
    row = bytearray(b"\0")
    for x in range(0, w * n, n):
        v = int.from_bytes(line[x:x + n], endian)
        row += bytes(((v & m) >> s) & 0xFF for m, s in zip(masks, shifts))
    rows.append(bytes(row))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, hgt, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
