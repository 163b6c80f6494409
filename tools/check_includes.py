#!/usr/bin/env python3
"""Checks the project's include graph: every #include "folder/..." of a folder's code names a
folder that the table below lets it include. The control's folders form layers, each of which may
include only itself and the layers beneath it; the core library builds from the floor alone; the
tools, tests and benchmarks sit above the product.

    tools/check_includes.py [SOURCE_DIR]
    tools/check_includes.py --may-include

Prints each include that breaks a rule, with its file and line, and exits 1 when there is any. With
--may-include it prints the table instead, a line "folder: folders it may include" each, itself
among them: the build gives each folder's code an include directory holding only those folders
(cmake/layers.cmake), so that an include the table refuses is not found.
"""

import os
import re
import sys

import source_tree

# The control's layers, from the floor up: a folder includes only itself and those before it, but
# that the typed client (core/) stands on the floor alone, beside the framework and not on it.
LAYERS = ["base", "framework", "core", "convert", "model", "shell"]
LAYERS_NOT_INCLUDED = {
    "core": ["framework"],
}

# Folders beside the layers, with what each may include besides itself.
PRODUCT = LAYERS + ["jksd7", "resources"]
SIDE_FOLDERS = {
    # The core library is a module of its own: nothing of the control but the floor.
    "jksd7": ["base"],
    # The resource scripts take the version from the floor.
    "resources": ["base"],
    # Build-time programs (the type library's writer, the installer's registry listing) and the
    # helpers they share with the tests; nothing of the tests.
    "tools": PRODUCT,
    # The tests see all they test, and the tools' helpers.
    "tests": PRODUCT + ["tools"],
    # The benchmarks drive the modules with the tests' value builders.
    "bench": PRODUCT + ["tools", "tests"],
}

# Folders a layer may include besides the layers beneath it.
LAYER_EXTRAS = {
    "shell": ["resources"],  # the resource ids of the module's resources
}

# Rules that the tree does not keep yet: (folder, included folder). Their breaks are listed but do
# not fail the check; once a rule holds, the check fails until the rule is taken out of here.
EXPECTED_TO_FAIL = set()

SOURCE_SUFFIXES = (".h", ".cpp", ".rc", ".idl", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"')


def allowed_folders():
    """The folders each folder may include, itself among them. The table is closed: a folder may
    include all that the folders it includes may include, as their headers do."""
    table = {}
    for rank, folder in enumerate(LAYERS):
        beneath = set(LAYERS[: rank + 1]) - set(LAYERS_NOT_INCLUDED.get(folder, []))
        table[folder] = beneath | set(LAYER_EXTRAS.get(folder, []))
    for folder, extras in SIDE_FOLDERS.items():
        table[folder] = {folder, *extras}
    return table


def includes_of(path):
    """(line number, included folder, include text) of each quoted include with a folder."""
    for number, line in source_tree.lines_of(path):
        m = INCLUDE.match(line)
        if m:
            yield number, m.group(1), line.strip()


def breaks(root):
    """Every include of the tree that breaks a rule: (folder, included folder, file, line, text)."""
    table = allowed_folders()
    found = []
    for folder in sorted(table):
        for path in source_tree.files_under(root, [folder]):
            if not path.endswith(SOURCE_SUFFIXES):
                continue
            for number, included, text in includes_of(path):
                if included not in table[folder]:
                    found.append((folder, included, os.path.relpath(path, root), number, text))
    return found


def why(folder, included):
    if folder in LAYERS and included in LAYERS and LAYERS.index(included) > LAYERS.index(folder):
        return "upward include"
    if folder in SIDE_FOLDERS and included in LAYERS:
        return "the control's folder " + included + "/ from " + folder + "/"
    return included + "/ is not among what " + folder + "/ may include"


def check(root, out=sys.stdout):
    """Reports the breaks under root; returns the exit status (0 when every rule holds)."""
    failed = False
    seen_expected = set()
    for folder, included, path, number, text in breaks(root):
        rule = (folder, included)
        if rule in EXPECTED_TO_FAIL:
            seen_expected.add(rule)
            print(f"{path}:{number}: expected to fail: {folder}/ -> {included}/: {text}", file=out)
            continue
        failed = True
        print(f"{path}:{number}: {why(folder, included)}: {text}", file=out)
    for folder, included in sorted(EXPECTED_TO_FAIL - seen_expected):
        failed = True
        print(f"the rule {folder}/ -/-> {included}/ holds now: take it out of EXPECTED_TO_FAIL", file=out)
    print("include layers: " + ("broken" if failed else "kept"), file=out)
    return 1 if failed else 0


def print_table(out=sys.stdout):
    for folder, allowed in sorted(allowed_folders().items()):
        print(folder + ": " + " ".join(sorted(allowed)), file=out)


if __name__ == "__main__":
    if sys.argv[1:] == ["--may-include"]:
        print_table()
    else:
        source_tree.run(check, __doc__)
