#!/bin/bash
# Builds the two modules and packs the release archive build/win64/JKVARIANT-7.2.10.3-win64.zip: the
# modules, the samples, the README and register.cmd / unregister.cmd.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$(nproc)" --target release
ls -l build/win64/JKVARIANT-*-win64.zip
