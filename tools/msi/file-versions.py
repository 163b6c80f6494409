#!/usr/bin/env python3
"""file-versions.py <File.idt> <folder>: fills the Version column of the installer's File table
(exported by msiinfo, imported again by msibuild) from each module's own version block, which wixl
leaves empty; with it Windows Installer applies its rules for versioned files on repair and upgrade.
The modules are found in <folder>/x64 and <folder>/x86, by the bitness that ends the file's id."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from file_version import version  # noqa: E402

table, folder = sys.argv[1], sys.argv[2]
with open(table, encoding="utf-8") as f:
    lines = f.read().splitlines()
rows = []
for line in lines[3:]:
    fields = line.split("\t")
    arch = "x64" if fields[0].endswith("64") else "x86"
    fields[4] = version(os.path.join(folder, arch, fields[2]))
    rows.append("\t".join(fields))
with open(table, "w", encoding="utf-8") as f:
    f.write("\n".join(lines[:3] + rows) + "\n")
