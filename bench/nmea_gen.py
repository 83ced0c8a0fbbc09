#!/usr/bin/env python3
"""Writes an NMEA log of N fixes at 5 Hz, as a multi-constellation receiver sends them:
GNGGA, GNRMC, GNGSA, then GPGSV x3 and GLGSV on even fixes or a second GNGSA, GNVTG
and GNGLL on odd ones: 6.5 sentences a fix on average, CR LF."""
import math
import sys
from functools import reduce


def sentence(body):
    return "$%s*%02X\r\n" % (body, reduce(lambda a, c: a ^ ord(c), body, 0))


def ddmm(value, width):
    v = abs(value)
    d = int(v)
    return "%0*d%08.5f" % (width, d, (v - d) * 60)


def main():
    fixes = int(sys.argv[1])
    out = open(sys.argv[2], "w", newline="")
    lat0, lon0 = -31.9727, 115.8487
    gsv_gp = [sentence("GPGSV,3,%d,10,%s" % (m, ",".join("%02d,%02d,%03d,%02d" % (m * 4 + k, 20 + k * 10, 45 * k + m * 7, 30 + k) for k in range(4 if m < 3 else 2))))
              for m in (1, 2, 3)]
    gsv_gl = sentence("GLGSV,1,1,04,65,40,083,46,66,17,308,41,72,07,344,39,80,22,228,45")
    gsa = sentence("GNGSA,A,3,04,05,09,12,24,25,29,,,,,,1.8,0.9,1.5")
    gsa_glonass = sentence("GNGSA,A,3,65,66,72,80,,,,,,,,,1.8,0.9,1.5")
    for i in range(fixes):
        t = i * 0.2
        hh, mm, ss = int(t // 3600) % 24, int(t % 3600 // 60), t % 60
        lat = lat0 + 0.001 * math.sin(i / 500.0)
        lon = lon0 + 0.001 * math.cos(i / 500.0)
        ts = "%02d%02d%05.2f" % (hh, mm, ss)
        ns, ew = ("S" if lat < 0 else "N"), ("E" if lon >= 0 else "W")
        out.write(sentence("GNGGA,%s,%s,%s,%s,%s,%d,%02d,0.9,%.1f,M,-29.9,M,,"
                           % (ts, ddmm(lat, 2), ns, ddmm(lon, 3), ew, 4 if i % 7 else 2, 12, 20 + (i % 50) / 10)))
        out.write(sentence("GNRMC,%s,A,%s,%s,%s,%s,3.2,87.5,040323,,,D" % (ts, ddmm(lat, 2), ns, ddmm(lon, 3), ew)))
        out.write(gsa)
        if i % 2 == 0:  # satellites every other fix
            out.writelines(gsv_gp)
            out.write(gsv_gl)
        else:
            out.write(gsa_glonass)
            out.write(sentence("GNVTG,87.5,T,,M,3.2,N,5.9,K,D"))
            out.write(sentence("GNGLL,%s,%s,%s,%s,%s,A,D" % (ddmm(lat, 2), ns, ddmm(lon, 3), ew, ts)))
    out.close()


if __name__ == "__main__":
    main()
