#!/bin/bash
# Packs the release archive and checks it as a user meets it: its files; both pairs of modules
# stripped, of their bitness, importing Windows system DLLs only; then, unpacked, its register.cmd and
# unregister.cmd per machine (from the 64-bit command prompt: each script host creates its control and
# the sample tour runs in both) and per user (from the 32-bit command prompt: the keys of each view).
#   check-release.sh <64-bit build dir> <release name> <source dir>
set -euo pipefail
build=$1
name=$2
source=$3
zip="$build/$name.zip"
run64="$build/wine-run64.sh"
run32="$build/wine-run32.sh"
cmake --build "$build" --target release >/dev/null

listing=$(cmake -E tar tf "$zip")
for f in x64/JKVARIANT.OCX x64/jksd7.dll x86/JKVARIANT.OCX x86/jksd7.dll README.md register.cmd unregister.cmd \
  samples/tour.vbs samples/tour.js; do
  grep -qx "$name/$f" <<<"$listing" || { echo "missing from the archive: $f"; exit 1; }
done

check=$build/release-check
rm -rf "$check"
mkdir -p "$check"
(cd "$check" && cmake -E tar xf "$zip")
unpacked="$check/$name"

# The modules: optimised builds without symbols or debugging sections, of the folder's bitness.
for arch in x64:pei-x86-64:x86_64 x86:pei-i386:i686; do
  IFS=: read -r folder format prefix <<<"$arch"
  for module in "$unpacked/$folder/JKVARIANT.OCX" "$unpacked/$folder/jksd7.dll"; do
    "$prefix-w64-mingw32-objdump" -f "$module" | grep -q "file format $format" || {
      echo "$folder/$(basename "$module") is not $format"; exit 1; }
    if "$prefix-w64-mingw32-objdump" -h "$module" | grep -q '\.debug_'; then
      echo "$folder/$(basename "$module") carries debugging sections"; exit 1
    fi
    "$prefix-w64-mingw32-objdump" -t "$module" | grep -q "no symbols" || {
      echo "$folder/$(basename "$module") carries symbols"; exit 1; }
  done
  "$source/tools/check-imports.sh" "$prefix-w64-mingw32-objdump" "$unpacked/$folder/JKVARIANT.OCX" \
    "$unpacked/$folder/jksd7.dll"
done

windows() { echo "Z:$(sed 's|/|\\|g' <<<"$1")"; }
folder=$(windows "$unpacked")
probe=$(windows "$source/tests/shell/host_probe.vbs")
tour=$(windows "$unpacked/samples/tour.vbs")
clsid='{B648E6E3-72A8-4149-A3C7-33830FA673D7}'

expect_lines() {  # <output> <line>...
  local out=$1
  shift
  for line in "$@"; do
    grep -qxF "$line" <<<"$out" || { echo "expected the line: $line"; exit 1; }
  done
}

# Per machine, from the 64-bit command prompt, run from the unpacked folder's parent: each host
# finds its control and its library with no search path set.
cd "$check"
out=$("$run64" cmd /c "$folder\\register.cmd" | tr -d '\r')
echo "$out"
expect_lines "$out" "Registered $folder\\x64\\JKVARIANT.OCX." "Registered $folder\\x86\\JKVARIANT.OCX."
expect_lines "$("$run64" cscript //nologo "$probe" | tr -d '\r')" "AMD64: control read back 42, error 0; text 42, error 0"
expect_lines "$("$run32" cscript //nologo "$probe" | tr -d '\r')" "x86: control read back 42, error 0; text 42, error 0"
for run in "$run64" "$run32"; do
  "$source/tools/check-output.sh" "$source/tests/scripts/expected/tour.vbs.txt" "$run" cscript //nologo "$tour"
done
out=$("$run64" cmd /c "$folder\\unregister.cmd" | tr -d '\r')
echo "$out"
expect_lines "$out" "Unregistered $folder\\x64\\JKVARIANT.OCX." "Unregistered $folder\\x86\\JKVARIANT.OCX."
expect_lines "$("$run64" cscript //nologo "$probe" | tr -d '\r')" "AMD64: no control (error 429); no text object (error 429)"
expect_lines "$("$run32" cscript //nologo "$probe" | tr -d '\r')" "x86: no control (error 429); no text object (error 429)"

# Per user, from the 32-bit command prompt (which reaches the 64-bit regsvr32 as Sysnative).
user_key() { echo "HKCU\\Software\\Classes\\$1CLSID\\$clsid\\InprocServer32"; }
out=$("$run32" cmd /c "$folder\\register.cmd" user | tr -d '\r')
echo "$out"
expect_lines "$out" "Registered $folder\\x64\\JKVARIANT.OCX." "Registered $folder\\x86\\JKVARIANT.OCX."
"$run64" reg query "$(user_key "")" | tr -d '\r' | grep -qiF "$folder\\x64\\JKVARIANT.OCX" || {
  echo "the 64-bit control is not registered for the user"; exit 1; }
"$run64" reg query "$(user_key 'Wow6432Node\')" | tr -d '\r' | grep -qiF "$folder\\x86\\JKVARIANT.OCX" || {
  echo "the 32-bit control is not registered for the user"; exit 1; }
out=$("$run32" cmd /c "$folder\\unregister.cmd" user | tr -d '\r')
echo "$out"
expect_lines "$out" "Unregistered $folder\\x64\\JKVARIANT.OCX." "Unregistered $folder\\x86\\JKVARIANT.OCX."
for view in "" 'Wow6432Node\'; do
  if "$run64" reg query "$(user_key "$view")" >/dev/null 2>&1; then echo "still registered for the user"; exit 1; fi
done
cd "$build"
rm -rf "$check"
echo "release archive $name.zip checked"
