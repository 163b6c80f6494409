#!/bin/bash
# Packs the release archive and checks it as a user meets it: its files, then its register.cmd and
# unregister.cmd for the current user, run from the unpacked folder under Wine.
#   check-release.sh <build dir> <release name>
set -euo pipefail
build=$1
name=$2
zip="$build/$name.zip"
run="$build/wine-run.sh"
cmake --build "$build" --target release >/dev/null

listing=$(cmake -E tar tf "$zip")
for f in JKVARIANT.OCX jksd7.dll README.md register.cmd unregister.cmd samples/tour.vbs samples/tour.js; do
  grep -qx "$name/$f" <<<"$listing" || { echo "missing from the archive: $f"; exit 1; }
done

check=$build/release-check
rm -rf "$check"
mkdir -p "$check"
(cd "$check" && cmake -E tar xf "$zip")
folder="Z:$(sed 's|/|\\|g' <<<"$check/$name")"
clsid='HKCU\Software\Classes\CLSID\{B648E6E3-72A8-4149-A3C7-33830FA673D7}\InprocServer32'

out=$("$run" cmd /c "$folder\\register.cmd" user | tr -d '\r')
echo "$out"
grep -q "^Registered " <<<"$out"
"$run" reg query "$clsid" | tr -d '\r' | grep -qiF "$folder\\JKVARIANT.OCX" || { echo "not registered for the user"; exit 1; }

out=$("$run" cmd /c "$folder\\unregister.cmd" user | tr -d '\r')
echo "$out"
grep -q "^Unregistered " <<<"$out"
if "$run" reg query "$clsid" >/dev/null 2>&1; then echo "still registered for the user"; exit 1; fi
rm -rf "$check"
echo "release archive $name.zip checked"
