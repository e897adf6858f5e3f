#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Loads a range outline file the way tar1090's drawOutlineJson does and prints the lines it
would draw as JSON: [[[lon, lat], ...], ...]. Exit status 1 when tar1090 would draw nothing.

The steps, in tar1090's order: "multiRange" if present, else actualRange.last24h.points, else
"points"; nothing is drawn when the first ring is missing or empty; each ring is walked once
round and back to its first point, and a jump of more than 270 degrees of longitude between
neighbours starts a new line (the 180th meridian)."""
import json
import sys


def lines_of(data):
    if data.get("multiRange"):
        rings = data["multiRange"]
    elif data.get("actualRange") and data["actualRange"].get("last24h"):
        rings = [data["actualRange"]["last24h"]["points"]]
    else:
        rings = [data.get("points")]
    if not rings or not rings[0]:
        return None
    lines = []
    for ring in rings:
        geom = None
        last_lon = None
        for j in range(len(ring) + 1):
            point = ring[j % len(ring)]
            lat, lon = point[0], point[1]
            if geom is None or (last_lon and abs(lon - last_lon) > 270):
                geom = [[lon, lat]]
                lines.append(geom)
            else:
                geom.append([lon, lat])
            last_lon = lon
    return lines


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        data = json.load(f)
    lines = lines_of(data)
    if lines is None:
        return 1
    json.dump(lines, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
