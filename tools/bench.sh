#!/bin/bash
# Builds the modules and the benchmarks, registers the control in the build's Wine prefix, and runs
# the benchmarks through IDispatch as clients call. Figures are ratios against baselines measured in
# the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$(nproc)" --target JKVARIANT jksd7 variant_bench
run=build/win64/wine-run.sh
bin=$(pwd)/build/win64/bin
trap '"$run" --stop' EXIT
"$run" --start
"$run" regsvr32 /s "Z:${bin//\//\\}\\JKVARIANT.OCX"
"$run" "$bin/variant_bench.exe"
