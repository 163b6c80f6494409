#!/usr/bin/env python3
"""include_probe.py <compile_commands.json> <target> <source> <header> found|hidden

Compiles a probe that includes <header> with the very command line the build uses for <source> in
<target> (from the build's compile database), and checks the outcome: "found", the probe compiles;
"hidden", it fails because the header is not found. A folder's code thus sees what its layer may
include and no more, as the build compiles it.
"""

import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

# Options that name the object file and its dependency file, each followed by its argument.
WITH_ARGUMENT = {"-o", "-MT", "-MQ", "-MF"}
DROPPED = {"-c", "-MD", "-MMD"}


def not_found(header, output):
    """Whether the compiler said that the probe's own include names no file it can find (GCC's
    words, then Clang's); an error further in, in a header it did find, is not that."""
    h = re.escape(header)
    return re.search(r"probe\.cpp:1:\d+: fatal error: (" + h + ": No such file or directory|'" + h + "' file not found)",
                     output) is not None


def commands_for(database, target, source):
    """The argument lists with which target compiles source."""
    with open(database, encoding="utf-8") as f:
        entries = json.load(f)
    marker = "CMakeFiles/" + target + ".dir/"
    found = []
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if not path.endswith(os.sep + os.path.normpath(source)):
            continue
        args = entry.get("arguments") or shlex.split(entry["command"])
        output = entry.get("output") or (args[args.index("-o") + 1] if "-o" in args else "")
        if marker in output.replace(os.sep, "/"):
            found.append((entry["directory"], entry["file"], args))
    return found


def probe_command(args, source_file, probe):
    """args with the source replaced by the probe, checked for syntax only: no object, no deps."""
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
        elif arg in WITH_ARGUMENT:
            skip = True
        elif arg in DROPPED:
            pass
        elif arg == source_file:
            out.append(probe)
        else:
            out.append(arg)
    if probe not in out:
        sys.exit("include_probe.py: the command line does not name its source " + source_file)
    return out + ["-fsyntax-only"]


def main():
    if len(sys.argv) != 6 or sys.argv[5] not in ("found", "hidden"):
        sys.exit(__doc__)
    database, target, source, header, expected = sys.argv[1:]
    commands = commands_for(database, target, source)
    if not commands:
        sys.exit(f"include_probe.py: {target} compiles no {source} in {database}")
    with tempfile.TemporaryDirectory() as scratch:
        probe = os.path.join(scratch, "probe.cpp")
        with open(probe, "w", encoding="utf-8") as f:
            f.write(f'#include "{header}"\n')
        for directory, source_file, args in commands:
            run = subprocess.run(probe_command(args, source_file, probe), cwd=directory,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if expected == "found" and run.returncode != 0:
                sys.exit(f"{header} from {source} in {target}: does not compile, but its layer may include it\n"
                         + run.stdout)
            if expected == "hidden":
                if run.returncode == 0:
                    sys.exit(f"{header} from {source} in {target}: compiles, but its layer may not include it")
                if not not_found(header, run.stdout):
                    sys.exit(f"{header} from {source} in {target}: fails, but not for want of the header\n"
                             + run.stdout)
    print(f"{header} from {source} in {target}: {expected}")


if __name__ == "__main__":
    main()
