#!/bin/bash
# Builds everything and runs every test: the native sanitizer tests and fuzzer of the portable parts,
# then the Windows modules' tests under Wine. Ends with ctest's summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
ctest --preset win64 -j "$jobs"
