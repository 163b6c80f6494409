#!/bin/bash
# Builds the modules of both bitnesses, registers both controls side by side in the 64-bit build's
# Wine prefix with regsvr32, and runs the VBScript tour of samples/ through the 64-bit cscript and
# through the 32-bit one (SysWOW64). Each control finds the jksd7.dll beside it: no search path is set.
# On its way out it unregisters both again, leaving the prefix to the build's tests as it was.
#   JK_JOBS=<n>  parallel build jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=${JK_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target JKVARIANT jksd7
done
run64=build/win64/wine-run64.sh
run32=build/win64/wine-run32.sh
windows() { echo "Z:$(sed 's|/|\\|g' <<<"$1")"; }
ocx64=$(windows "$(pwd)/build/win64/bin/JKVARIANT.OCX")
ocx32=$(windows "$(pwd)/build/win32/bin/JKVARIANT.OCX")
finish() {
  "$run64" regsvr32 /s /u "$ocx64" || true
  "$run32" regsvr32 /s /u "$ocx32" || true
  "$run64" --stop
}
trap finish EXIT
"$run64" --start
"$run64" regsvr32 /s "$ocx64"
"$run32" regsvr32 /s "$ocx32"
tour=$(windows "$(pwd)/samples/tour.vbs")
echo "--- the tour in the 64-bit script host"
"$run64" cscript //nologo "$tour"
echo "--- the tour in the 32-bit script host"
"$run32" cscript //nologo "$tour"
