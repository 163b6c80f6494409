#!/bin/bash
# The installer as an administrator meets it, in a fresh Wine prefix of its own (made anew each run):
#  - what regsvr32 of both modules writes, installed where the package puts them (32-bit first);
#  - msiexec /i /qn: the four modules in place, of the package's version, and in both Software hives
#    exactly the classes that regsvr32 wrote (the same keys and values, in each bitness's view);
#  - the sample tour in the 64-bit and in the 32-bit script host, and the control created by either
#    ProgID in each;
#  - a repair (REINSTALL=ALL REINSTALLMODE=amus) after a module and a key are lost: both are back;
#  - msiexec /x /qn: both Software hives exactly as before, the install folders gone;
#  - an older package (the same modules with a lower version) is replaced by this one.
#   check-msi.sh <64-bit build dir> <release name> <source dir> <prefix> <64-bit runner> <32-bit runner>
#                <registry_dump.exe>
set -euo pipefail
build=$1
name=$2
source=$3
prefix=$4
run64=$5
run32=$6
dump=$7
msi="$build/$name.msi"
stage="$build/release/$name"
cmake --build "$build" --target release >/dev/null
version=$(msiinfo export "$msi" Property | awk -F'\t' '$1 == "ProductVersion" { print $2 }' | tr -d '\r')

work="$build/tests/release/msi-check"
rm -rf "$work"
mkdir -p "$work"
"$run64" --stop
rm -rf "$prefix"
trap '"$run64" --stop' EXIT
"$run64" --start

fail() { echo "FAILED: $*"; exit 1; }
windows() { "$run64" winepath -w "$1" | tr -d '\r'; }
# What changed from listing $1 to listing $2 in the classes of both hives, as "+line" / "-line";
# Windows Installer's own record of the product (Classes\Installer) is not the product's.
classes() { grep -P '^\S+\tHK(LM|CU)\\Software\\Classes\\(?!Installer(\\|$))' "$1"; }
class_changes() {
  diff <(classes "$1") <(classes "$2") | sed -n 's/^> /+/p; s/^< /-/p' | sort || true
}
same_hives() {  # <listing> <listing> <what>
  cmp -s "$1" "$2" || { diff "$1" "$2" | head -40; fail "$3"; }
}
msiexec() { "$run64" msiexec "$@" /qn; }
. "$source/tools/msi/registration.sh"
install_folders
probe=$(windows "$source/tests/shell/host_probe.vbs")
tour=$(windows "$source/samples/tour.vbs")
probes() {  # <expected 64-bit line> <expected 32-bit line>, for both ProgIDs
  for progid in JKVARIANTOCX.JkVariantCtrl.1 JKVARIANTOCX.JkVariantCtrl; do
    out=$("$run64" cscript //nologo "$probe" "$progid" | tr -d '\r')
    [ "$out" = "$1" ] || fail "64-bit host, $progid: $out"
    out=$("$run32" cscript //nologo "$probe" "$progid" | tr -d '\r')
    [ "$out" = "$2" ] || fail "32-bit host, $progid: $out"
  done
}

# Neither host has a control; their first run writes the platform's keys of first use.
probes "AMD64: no control (error 429); no text object (error 429)" "x86: no control (error 429); no text object (error 429)"
listing "$work/clean.txt"

# regsvr32 of both modules, installed as the package installs them.
place_modules "$stage"
register ""
register /u  # the first registration also writes Wine's keys of first use for the modules' imports
listing "$work/before.txt"
register ""
listing "$work/regsvr32.txt"
register /u
rm -rf "$unix64" "$unix32"
listing "$work/unregistered.txt"
same_hives "$work/before.txt" "$work/unregistered.txt" "regsvr32 /u left the registry changed"
class_changes "$work/before.txt" "$work/regsvr32.txt" >"$work/regsvr32.changes"
grep -q '^+V.*\\CLSID\\{B648E6E3-72A8-4149-A3C7-33830FA673D7}\\InprocServer32' "$work/regsvr32.changes" ||
  fail "regsvr32 registered no control"

# The package's install.
msiexec /i "$(windows "$msi")" || fail "msiexec /i answered $?"
listing "$work/installed.txt"
class_changes "$work/before.txt" "$work/installed.txt" >"$work/installed.changes"
diff -u "$work/regsvr32.changes" "$work/installed.changes" || fail "the package's keys are not regsvr32's"
echo "the package wrote the $(wc -l <"$work/installed.changes") class entries that regsvr32 writes"
for arch in x64:"$unix64" x86:"$unix32"; do
  for module in JKVARIANT.OCX jksd7.dll; do
    cmp -s "$stage/${arch%%:*}/$module" "${arch#*:}/$module" || fail "${arch%%:*}/$module is not installed"
    found=$(python3 "$source/tools/msi/file_version.py" "${arch#*:}/$module")
    [ "$found" = "$version" ] || fail "${arch%%:*}/$module is version $found, the package $version"
  done
done
probes "AMD64: control read back 42, error 0; text 42, error 0" "x86: control read back 42, error 0; text 42, error 0"
for run in "$run64" "$run32"; do
  "$source/tools/check-output.sh" "$source/tests/scripts/expected/tour.vbs.txt" "$run" cscript //nologo "$tour"
done

# Repair: a lost module and a lost key come back.
rm "$unix32/jksd7.dll"
"$run64" reg delete 'HKLM\Software\Classes\JKVARIANTOCX.JkVariantCtrl' /f >/dev/null
# What "msiexec /famus" asks for, as properties: Wine 8's msiexec /f repairs no package named by its
# file (it hands the file name on as a product code).
msiexec /i "$(windows "$msi")" REINSTALL=ALL REINSTALLMODE=amus || fail "the repair answered $?"
cmp -s "$stage/x86/jksd7.dll" "$unix32/jksd7.dll" || fail "the repair did not bring x86/jksd7.dll back"
listing "$work/repaired.txt"
class_changes "$work/before.txt" "$work/repaired.txt" >"$work/repaired.changes"
diff -u "$work/installed.changes" "$work/repaired.changes" || fail "the repair did not restore the keys"
probes "AMD64: control read back 42, error 0; text 42, error 0" "x86: control read back 42, error 0; text 42, error 0"

# Uninstall: nothing is left but the empty folders in which Windows Installer keeps its records of
# every product, which it makes on its first install (every Windows machine has them).
msiexec /x "$(windows "$msi")" || fail "msiexec /x answered $?"
listing "$work/uninstalled.txt"
installer_folders=(
  'HKLM\Software\Classes\Installer' 'HKLM\Software\Classes\Installer\Features'
  'HKLM\Software\Classes\Installer\Products' 'HKLM\Software\Classes\Installer\UpgradeCodes'
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UpgradeCodes'
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UserData'
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18'
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Components'
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Products'
)
printf 'K\t%s\n' "${installer_folders[@]}" | grep -vxFf "$work/before.txt" >"$work/installer-folders.txt" || true
grep -vxFf "$work/installer-folders.txt" "$work/uninstalled.txt" >"$work/uninstalled-own.txt"
same_hives "$work/before.txt" "$work/uninstalled-own.txt" "the uninstall left the registry changed"
[ ! -e "$unix64" ] && [ ! -e "$unix32" ] || fail "the uninstall left the install folders"
probes "AMD64: no control (error 429); no text object (error 429)" "x86: no control (error 429); no text object (error 429)"

# Upgrades: a package of an older version (this one's rows and modules) is replaced by this one, and
# cannot be installed over it.
IFS=. read -r major minor patch _ <<<"$version"
older_version="$major.$minor.$((patch - 1)).0"
older="$work/older/JKVARIANT-$older_version.msi"
mkdir -p "$work/older"
cp "$build/$name.msi.work"/{before,after}.txt "$work/older/"
cp -r "$stage/x64" "$stage/x86" "$work/older/"
build_package "$work/older" "$older_version" "$older"
product() { msiinfo export "$1" Property | awk -F'\t' '$1 == "ProductCode" { print $2 }' | tr -d '\r'; }
installed() {  # <listing> <package>: whether the listing has the package's product installed
  local uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\'
  grep -qxF "K	$uninstall$(product "$2")" "$1"
}
[ "$(product "$older")" != "$(product "$msi")" ] || fail "both versions have one product code"
msiexec /i "$(windows "$older")" || fail "installing $older_version answered $?"
listing "$work/older.txt"
installed "$work/older.txt" "$older" || fail "$older_version is not installed"
msiexec /i "$(windows "$msi")" || fail "the upgrade answered $?"
listing "$work/upgraded.txt"
installed "$work/upgraded.txt" "$msi" || fail "the upgrade did not install $version"
! installed "$work/upgraded.txt" "$older" || fail "the upgrade left $older_version installed"
class_changes "$work/before.txt" "$work/upgraded.txt" >"$work/upgraded.changes"
diff -u "$work/regsvr32.changes" "$work/upgraded.changes" || fail "the upgrade's keys are not regsvr32's"
if msiexec /i "$(windows "$older")"; then fail "$older_version installed over $version"; fi
listing "$work/refused.txt"
same_hives "$work/upgraded.txt" "$work/refused.txt" "the refused downgrade changed the registry"
msiexec /x "$(windows "$msi")" || fail "msiexec /x answered $?"
listing "$work/uninstalled.txt"
grep -vxFf "$work/installer-folders.txt" "$work/uninstalled.txt" >"$work/uninstalled-own.txt"
same_hives "$work/before.txt" "$work/uninstalled-own.txt" "the uninstall after the upgrade left the registry changed"
echo "installer $name.msi checked"
