"""What the checks of the source tree share: the files under some of its folders, and running a
check on the tree named on the command line (by default the one this folder belongs to)."""

import os
import sys


def files_under(root, entries):
    """The files under each folder (or the file itself) of entries, in a stable order."""
    for entry in entries:
        top = os.path.join(root, entry)
        if os.path.isfile(top):
            yield top
        for directory, subdirs, files in os.walk(top):
            subdirs.sort()
            for name in sorted(files):
                yield os.path.join(directory, name)


def lines_of(path):
    """(line number, line) of a text file; bytes that are not UTF-8 do not stop the reading."""
    with open(path, encoding="utf-8", errors="replace") as f:
        yield from enumerate(f, 1)


def run(check, usage):
    """Exits with what check answers for SOURCE_DIR, the only argument there may be."""
    if len(sys.argv) > 2:
        sys.exit(usage)
    source = sys.argv[1] if len(sys.argv) == 2 else os.path.join(os.path.dirname(__file__), "..")
    sys.exit(check(os.path.abspath(source)))
