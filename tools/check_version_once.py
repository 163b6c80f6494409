#!/usr/bin/env python3
"""Checks that the version is written once, in base/version.h: no other source, build or resource
file of the product spells it, in any of the forms the modules carry it: the dotted text, the four
numbers of a version block, the version word and its two halves, and the type library's version in
decimal and in hexadecimal.

    tools/check_version_once.py [SOURCE_DIR]

Prints each line that spells it, and exits 1 when there is any.
"""

import os
import re
import sys

import source_tree

DEFINITION = os.path.join("base", "version.h")
# What the product is made of; tests and the README state the version on purpose.
PRODUCT = ["base", "framework", "core", "convert", "model", "shell", "jksd7", "resources", "cmake", "tools",
           "bench", "samples", "CMakeLists.txt", "CMakePresets.json"]
SKIPPED_SUFFIXES = (".bmp", ".png", ".ico", ".tlb")


def version_of(root):
    """The four numbers that base/version.h defines."""
    with open(os.path.join(root, DEFINITION), encoding="utf-8") as f:
        text = f.read()
    return [int(re.search(r"#define JK_VERSION_%s (\d+)" % part, text).group(1))
            for part in ("MAJOR", "MINOR", "RELEASE", "BUILD")]


def spellings(numbers):
    """Patterns of every form the version takes in the product."""
    major, minor, release, build = numbers
    high, low = major << 8 | minor, release << 8 | build
    forms = [
        r"\b%d\.%d\.%d\.%d\b" % (major, minor, release, build),
        r"\b%d,\s*%d,\s*%d,\s*%d\b" % (major, minor, release, build),
        r"\b0x0*%X%04X\b" % (high, low),
        r"\b0x0*%X\b" % high,
        r"\b0x0*%X\b" % low,
        r"\b%d\.%d\b" % (high, low),
        r"\b%x\.%x\b" % (high, low),
    ]
    return re.compile("|".join(forms), re.IGNORECASE)


def check(root, out=sys.stdout):
    pattern = spellings(version_of(root))
    found = 0
    for path in source_tree.files_under(root, PRODUCT):
        relative = os.path.relpath(path, root)
        if relative == DEFINITION or path.endswith(SKIPPED_SUFFIXES):
            continue
        for number, line in source_tree.lines_of(path):
            if pattern.search(line):
                found += 1
                print(f"{relative}:{number}: spells the version: {line.strip()}", file=out)
    print("version written " + ("more than once" if found else "once, in " + DEFINITION), file=out)
    return 1 if found else 0


if __name__ == "__main__":
    source_tree.run(check, __doc__)
