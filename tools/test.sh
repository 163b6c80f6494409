#!/bin/bash
# Builds everything and runs every test: the native sanitizer tests and fuzzer of the portable parts,
# then the Windows modules' tests under Wine for each bitness (win32, then win64, whose tests of the
# pair beside each other use the 32-bit build). Ends with each ctest's summary line.
#   JK_JOBS=<n>  parallel jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=${JK_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
for preset in host win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
