#!/bin/bash
# Builds the two modules, registers the control in the build's own Wine prefix with regsvr32, and runs
# the VBScript tour of samples/ through cscript.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$(nproc)" --target JKVARIANT jksd7
run=build/win64/wine-run.sh
bin=$(pwd)/build/win64/bin
trap '"$run" --stop' EXIT
"$run" --start
"$run" regsvr32 /s "Z:${bin//\//\\}\\JKVARIANT.OCX"
# cscript finds jksd7.dll through the search path, as any script host on Windows would.
WINEPATH="Z:${bin//\//\\}" "$run" cscript //nologo "Z:$(pwd | sed 's|/|\\|g')\\samples\\tour.vbs"
