#!/usr/bin/env python3
"""Writes a shapefile (.shp, .shx, .dbf) of N polygons with V vertices each (ring closed, so
V + 1 points per record), in geographic coordinates, for the shapefile import benchmark."""
import math
import struct
import sys

def main():
    n, v, base = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rec_len = 4 + 32 + 4 + 4 + 4 + 16 * (v + 1)          # content bytes
    shp_len = 100 + n * (8 + rec_len)
    shx_len = 100 + n * 8
    box = (140.0, -40.0, 150.0, -30.0)

    def header(length):
        return (struct.pack(">i", 9994) + b"\0" * 20 + struct.pack(">i", length // 2) +
                struct.pack("<ii", 1000, 5) + struct.pack("<4d", *box) + b"\0" * 32)

    cols = int(math.sqrt(n)) + 1
    ring = [(math.cos(2 * math.pi * k / v), -math.sin(2 * math.pi * k / v)) for k in range(v)]  # clockwise
    with open(base + ".shp", "wb") as shp, open(base + ".shx", "wb") as shx:
        shp.write(header(shp_len))
        shx.write(header(shx_len))
        offset = 100
        for i in range(n):
            cx = 140.05 + (i % cols) * (9.9 / cols)
            cy = -39.95 + (i // cols) * (9.9 / cols)
            r = 0.3 / cols
            pts = [(cx + r * x, cy + r * y) for x, y in ring]
            pts.append(pts[0])
            xs = [p[0] for p in pts]
            ys = [p[1] for p in pts]
            content = struct.pack("<i4dii", 5, min(xs), min(ys), max(xs), max(ys), 1, len(pts)) + struct.pack("<i", 0)
            content += struct.pack("<%dd" % (2 * len(pts)), *[c for p in pts for c in p])
            shx.write(struct.pack(">ii", offset // 2, rec_len // 2))
            shp.write(struct.pack(">ii", i + 1, rec_len // 2))
            shp.write(content)
            offset += 8 + rec_len
    # Table: one numeric field "id".
    with open(base + ".dbf", "wb") as dbf:
        dbf.write(struct.pack("<BBBBIHH20x", 3, 124, 1, 1, n, 32 + 32 + 1, 1 + 10))
        dbf.write(b"id".ljust(11, b"\0") + b"N" + b"\0" * 4 + bytes([10, 0]) + b"\0" * 14)
        dbf.write(b"\r")
        for i in range(n):
            dbf.write(b" " + str(i + 1).rjust(10).encode())
        dbf.write(b"\x1a")

if __name__ == "__main__":
    main()
