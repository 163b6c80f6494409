#!/bin/bash
# Builds everything and runs every test: the native sanitizer tests and fuzzer of the portable parts,
# then the Windows modules' tests under Wine for each bitness (win32, then win64, whose tests of the
# pair beside each other use the 32-bit build). Ends with each ctest's summary line.
#   JK_JOBS=<n>  parallel jobs (default: the number of processors)
# A Wine preset's failed tests run once more, alone (see below).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=${JK_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
for preset in host win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if ! ctest --preset "$preset" -j "$jobs"; then
    # Now and then a Wine program does not start at all under a full load (no output, in a few
    # milliseconds). The failed tests of a Wine preset run once more, one at a time, and must pass
    # then; the log keeps both runs, and the host's tests get no second run.
    [ "$preset" != host ] || exit 1
    echo "tools/test.sh: the failed tests of $preset once more, one at a time" >&2
    ctest --preset "$preset" --rerun-failed --output-on-failure
  fi
done
