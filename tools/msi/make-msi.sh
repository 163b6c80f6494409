#!/bin/bash
# Builds the installer from the staged modules, with registry rows taken from their own registration:
# in a scratch Wine prefix of the build tree it installs both pairs where the installer puts them,
# lists the registry, registers the 32-bit and then the 64-bit control with regsvr32 (the order in
# which the installed package's keys are compared), lists it again, unregisters both and hands the
# difference to make-wxs.py; wixl builds the package, and msibuild gives its File table the modules'
# versions.
#   make-msi.sh <64-bit runner> <32-bit runner> <registry_dump.exe> <stage> <version> <output.msi>
# <stage> holds x64/ and x86/, each with JKVARIANT.OCX and jksd7.dll; the runners name the scratch
# prefix.
set -euo pipefail
run64=$1
run32=$2
dump=$3
stage=$4
version=$5
output=$6
here=$(cd "$(dirname "$0")" && pwd)
work="$output.work"
command -v wixl >/dev/null || { echo "make-msi.sh: wixl is missing (tools/install-deps.sh installs it)" >&2; exit 1; }

# The package's version is the modules' own.
for module in "$stage"/x64/JKVARIANT.OCX "$stage"/x64/jksd7.dll "$stage"/x86/JKVARIANT.OCX "$stage"/x86/jksd7.dll; do
  found=$(python3 "$here/file_version.py" "$module")
  [ "$found" = "$version" ] || { echo "make-msi.sh: $module is version $found, the package $version" >&2; exit 1; }
done

trap '"$run64" --stop >/dev/null 2>&1 || true' EXIT
rm -rf "$work"
mkdir -p "$work"
. "$here/registration.sh"
install_folders
rm -rf "$unix64" "$unix32"
place_modules "$stage"

# A first registration makes Wine write its own keys of first use (its standard type library for
# 32-bit programs); the listings start after it.
register ""
register /u
listing "$work/before.txt"
register ""
listing "$work/after.txt"
register /u
listing "$work/unregistered.txt"
cmp -s "$work/before.txt" "$work/unregistered.txt" || {
  echo "make-msi.sh: unregistering left the registry changed:" >&2
  diff "$work/before.txt" "$work/unregistered.txt" >&2 || true
  exit 1
}
rm -rf "$unix64" "$unix32"

cp -r "$stage/x64" "$stage/x86" "$work/"
build_package "$work" "$version" "$output"
msiinfo export "$output" File >"$work/File.idt"
python3 "$here/file_version.py" --file-table "$work/File.idt" "$stage"
(cd "$work" && msibuild "$output" -i File.idt)
