#!/usr/bin/env python3
"""Compares PNG files as their readers see them: every chunk but the image
data byte for byte and in order, and the image's pixels once inflated and
unfiltered byte for byte. Exit 0 when all pairs agree, else 1 with a line per
difference. usage: same_png.py A B [A B ...]"""
import struct
import sys
import zlib


def chunks(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    at, found = 8, []
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]:
            raise ValueError(f"bad CRC in {kind!r}")
        found.append((kind, body))
        at += 12 + length
    return found


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def pixels(found):
    """The rows of an 8-bit, one-byte-a-pixel image, unfiltered."""
    width, height, depth, colour = struct.unpack(">IIBB", found[0][1][:10])
    if depth != 8 or colour != 3:
        raise ValueError(f"not 8-bit indexed (depth {depth}, colour type {colour})")
    raw = zlib.decompress(b"".join(body for kind, body in found if kind == b"IDAT"))
    rows, previous, at = [], bytearray(width), 0
    for _ in range(height):
        kind, row = raw[at], bytearray(raw[at + 1:at + 1 + width])
        at += 1 + width
        for i in range(width if kind else 0):
            a = row[i - 1] if i else 0
            b, c = previous[i], previous[i - 1] if i else 0
            row[i] = (row[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 0xFF
        rows.append(bytes(row))
        previous = row
    return b"".join(rows)


def differences(a, b):
    try:
        ca, cb = chunks(a), chunks(b)
        meta_a = [c for c in ca if c[0] != b"IDAT"]
        meta_b = [c for c in cb if c[0] != b"IDAT"]
        if meta_a != meta_b:
            return f"{a}: chunks {[k.decode() for k, _ in meta_a]} differ from {b}'s"
        if pixels(ca) != pixels(cb):
            return f"{a}: pixels differ from {b}'s"
    except (OSError, ValueError, zlib.error) as e:
        return f"{a} or {b}: {e}"
    return None


def main(paths):
    if len(paths) < 2 or len(paths) % 2:
        print(__doc__.splitlines()[-1], file=sys.stderr)
        return 2
    lines = [d for d in (differences(a, b) for a, b in zip(paths[::2], paths[1::2])) if d]
    for line in lines[:10]:
        print(line)
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
