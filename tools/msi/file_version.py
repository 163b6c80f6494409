#!/usr/bin/env python3
"""file_version.py <module>...: prints the file version of each module's version block
(VS_FIXEDFILEINFO) as a.b.c.d, one line each; fails when a module has none."""
import struct
import sys

SIGNATURE = struct.pack("<I", 0xFEEF04BD)


def version(path):
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(SIGNATURE)
    if at < 0:
        sys.exit("file_version.py: no version block in " + path)
    # dwSignature, dwStrucVersion, dwFileVersionMS, dwFileVersionLS
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


if __name__ == "__main__":
    for module in sys.argv[1:]:
        print(version(module))
