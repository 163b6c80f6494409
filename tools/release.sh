#!/bin/bash
# Builds the modules of both bitnesses and packs the release archive
# build/win64/JKVARIANT-<version>.zip: x64\ and x86\ with the optimised, stripped modules (the build
# trees keep the unstripped ones), the samples, the README and register.cmd / unregister.cmd.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
done
cmake --build --preset win32 -j "$(nproc)" --target JKVARIANT jksd7
cmake --build --preset win64 -j "$(nproc)" --target release
ls -l build/win64/JKVARIANT-*.zip
