#!/usr/bin/env python3
"""The file versions of modules, from each module's own version block (VS_FIXEDFILEINFO).

    file_version.py <module>...
        prints the file version of each module as a.b.c.d, one line each;
    file_version.py --file-table <File.idt> <folder>
        fills the Version column of the installer's File table (exported by msiinfo, imported again
        by msibuild), which wixl leaves empty; with it Windows Installer applies its rules for
        versioned files on repair and upgrade. The modules are found in <folder>/x64 and
        <folder>/x86, by the bitness that ends the file's id.

Fails when a module has no version block.
"""
import os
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


def fill_file_table(table, folder):
    with open(table, encoding="utf-8") as f:
        lines = f.read().splitlines()
    rows = []
    # Three lines of header (column names, types, table name), then a row per file.
    for line in lines[3:]:
        fields = line.split("\t")
        arch = "x64" if fields[0].endswith("64") else "x86"
        fields[4] = version(os.path.join(folder, arch, fields[2]))
        rows.append("\t".join(fields))
    with open(table, "w", encoding="utf-8") as f:
        f.write("\n".join(lines[:3] + rows) + "\n")


if __name__ == "__main__":
    args = sys.argv[1:]
    if args[:1] == ["--file-table"]:
        if len(args) != 3:
            sys.exit(__doc__)
        fill_file_table(args[1], args[2])
    elif args and not args[0].startswith("-"):
        for module in args:
            print(version(module))
    else:
        sys.exit(__doc__)
