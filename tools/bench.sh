#!/bin/bash
# Builds the modules and the benchmarks, registers the control in the build's Wine prefix, and runs
# the benchmarks through IDispatch as clients call: the C++ ones (bench/*.cpp) and the script ones
# (bench/keep_values.vbs, bench/json_vs_xml.vbs, bench/node_bench.vbs and .js), then the working set
# over a long life (bench/memory_bench.cpp) in both bitnesses. Figures are ratios against baselines
# measured in the same run.
#   JK_JOBS=<n>  parallel build jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=${JK_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs" --target JKVARIANT jksd7 variant_bench scale_bench json_bench memory_bench
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs" --target JKVARIANT jksd7 memory_bench
run=build/win64/wine-run.sh
bin=$(pwd)/build/win64/bin
bench=$(pwd)/bench
trap '"$run" --stop' EXIT
"$run" --start
"$run" regsvr32 /s "Z:${bin//\//\\}\\JKVARIANT.OCX"
"$run" "$bin/variant_bench.exe"
"$run" "$bin/scale_bench.exe"
# cscript finds jksd7.dll on the search path.
WINEPATH="Z:${bin//\//\\}" "$run" cscript //nologo "Z:${bench//\//\\}\\keep_values.vbs"
# The JSON text against RapidJSON in one process (a tree with typed nodes, and an API's answer of
# records with named members), then against the XML DOM from VBScript, on the tree's texts json_bench
# leaves in the build tree.
texts=$(pwd)/build/win64/bench-texts
mkdir -p "$texts"
"$run" "$bin/json_bench.exe" "Z:${texts//\//\\}"
WINEPATH="Z:${bin//\//\\}" "$run" cscript //nologo "Z:${bench//\//\\}\\json_vs_xml.vbs" "Z:${texts//\//\\}"
# The node object against the dictionary and, on the API's answer json_bench leaves, the XML DOM.
for script in node_bench.vbs node_bench.js; do
  WINEPATH="Z:${bin//\//\\}" "$run" cscript //nologo "Z:${bench//\//\\}\\$script" "Z:${texts//\//\\}"
done
# The working set over a long life, 64-bit, then 32-bit in its own build tree's prefix.
"$run" "$bin/memory_bench.exe"
run32=build/win32/wine-run.sh
bin32=$(pwd)/build/win32/bin
trap '"$run" --stop; "$run32" --stop' EXIT
"$run32" --start
"$run32" regsvr32 /s "Z:${bin32//\//\\}\\JKVARIANT.OCX"
"$run32" "$bin32/memory_bench.exe"
