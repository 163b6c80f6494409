#!/usr/bin/env python3
"""Probes of the include views, compiled as the build compiles a folder's code.

    include_probe.py <compile_commands.json> <target> <source> <header> found|hidden
    include_probe.py <compile_commands.json> <target> <source> --every-header <folder> [<header>...]

The first compiles a probe that includes <header> with the very command line the build uses for
<source> in <target> (from the build's compile database), and checks the outcome: "found", the
probe compiles; "hidden", it fails because the header is not found. A folder's code thus sees what
its layer may include and no more.

The second compiles each header under <folder> alone, but the headers named after it, the same
way: a header that includes one above its layer fails even when no source of its folder includes it.
"""

import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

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


def compile_alone(command, header):
    """The outcome of compiling a probe that includes header alone: (exit status, diagnostics)."""
    directory, source_file, args = command
    with tempfile.TemporaryDirectory() as scratch:
        probe = os.path.join(scratch, "probe.cpp")
        with open(probe, "w", encoding="utf-8") as f:
            f.write(f'#include "{header}"\n')
        run = subprocess.run(probe_command(args, source_file, probe), cwd=directory,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return run.returncode, run.stdout


def every_header(root, command, folder, left_out):
    """Compiles each header under folder alone; exits with the list of those that fail."""
    headers = []
    for directory, subdirs, files in os.walk(os.path.join(root, folder)):
        subdirs.sort()
        for name in sorted(files):
            if name.endswith(".h"):
                headers.append(os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/"))
    unknown = set(left_out) - set(headers)
    if unknown:
        sys.exit("include_probe.py: no such header to leave out: " + " ".join(sorted(unknown)))
    headers = [h for h in headers if h not in left_out]
    if not headers:
        sys.exit(f"include_probe.py: no header under {folder}/")
    with ThreadPoolExecutor(2) as pool:
        outcomes = list(pool.map(lambda h: (h, *compile_alone(command, h)), headers))
    failed = [(h, out) for h, status, out in outcomes if status != 0]
    for header, out in failed:
        print(f"{header} does not compile alone in {folder}/'s view:\n{out}")
    print(f"{len(headers) - len(failed)} of {len(headers)} headers of {folder}/ compile alone")
    sys.exit(1 if failed else 0)


def main():
    args = sys.argv[1:]
    if len(args) >= 5 and args[3] == "--every-header":
        database, target, source = args[:3]
        commands = commands_for(database, target, source)
        if not commands:
            sys.exit(f"include_probe.py: {target} compiles no {source} in {database}")
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
        every_header(os.path.normpath(root), commands[0], args[4], args[5:])
    if len(args) != 5 or args[4] not in ("found", "hidden"):
        sys.exit(__doc__)
    database, target, source, header, expected = args
    commands = commands_for(database, target, source)
    if not commands:
        sys.exit(f"include_probe.py: {target} compiles no {source} in {database}")
    for command in commands:
        status, out = compile_alone(command, header)
        if expected == "found" and status != 0:
            sys.exit(f"{header} from {source} in {target}: does not compile, but its layer may include it\n" + out)
        if expected == "hidden":
            if status == 0:
                sys.exit(f"{header} from {source} in {target}: compiles, but its layer may not include it")
            if not not_found(header, out):
                sys.exit(f"{header} from {source} in {target}: fails, but not for want of the header\n" + out)
    print(f"{header} from {source} in {target}: {expected}")


if __name__ == "__main__":
    main()
