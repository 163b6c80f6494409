#!/bin/bash
# Builds the modules of both bitnesses and packs the release archive
# build/win64/JKVARIANT-7.2.10.3.zip: x64\ and x86\ with the optimised, stripped modules (the build
# trees keep the unstripped ones), the samples, the README and register.cmd / unregister.cmd.
#   JK_JOBS=<n>  parallel build jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=${JK_JOBS:-$(nproc)}
# The 32-bit pair is built by a nested build of the win32 tree, which takes its jobs from here.
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
done
cmake --build --preset win32 -j "$jobs" --target JKVARIANT jksd7
cmake --build --preset win64 -j "$jobs" --target release
ls -l build/win64/JKVARIANT-*.zip
