#!/bin/bash
# Builds the modules of both bitnesses, registers both controls side by side in the 64-bit build's
# Wine prefix with regsvr32, and runs the VBScript tour of samples/ through the 64-bit cscript and
# through the 32-bit one (SysWOW64). Each control finds the jksd7.dll beside it: no search path is set.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" --target JKVARIANT jksd7
done
run64=build/win64/wine-run64.sh
run32=build/win64/wine-run32.sh
windows() { echo "Z:$(sed 's|/|\\|g' <<<"$1")"; }
trap '"$run64" --stop' EXIT
"$run64" --start
"$run64" regsvr32 /s "$(windows "$(pwd)/build/win64/bin/JKVARIANT.OCX")"
"$run32" regsvr32 /s "$(windows "$(pwd)/build/win32/bin/JKVARIANT.OCX")"
tour=$(windows "$(pwd)/samples/tour.vbs")
echo "--- the tour in the 64-bit script host"
"$run64" cscript //nologo "$tour"
echo "--- the tour in the 32-bit script host"
"$run32" cscript //nologo "$tour"
