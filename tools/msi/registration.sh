# Sourced by make-msi.sh and the installer's test, with run64, run32 (the prefix's runners) and dump
# (registry_dump.exe) set: the install folders of the package, listings of the registry, and the
# registration of both modules installed there, as the package's rows are taken and compared.

# folder64, folder32 (as Windows names them) and unix64, unix32 (as this system does).
install_folders() {
  local programs
  programs=$("$run64" cmd /c echo "%ProgramFiles%" | tr -d '\r')
  folder64="$programs\\JKVARIANT"
  programs=$("$run64" cmd /c echo "%ProgramFiles(x86)%" | tr -d '\r')
  folder32="$programs\\JKVARIANT"
  unix64=$("$run64" winepath -u "$folder64" | tr -d '\r')
  unix32=$("$run64" winepath -u "$folder32" | tr -d '\r')
}

# Copies the staged pairs (<stage>/x64, <stage>/x86) into the install folders.
place_modules() {
  mkdir -p "$unix64" "$unix32"
  cp "$1"/x64/JKVARIANT.OCX "$1"/x64/jksd7.dll "$unix64/"
  cp "$1"/x86/JKVARIANT.OCX "$1"/x86/jksd7.dll "$unix32/"
}

# Every key and value of both Software hives, into file $1 (registry_dump's lines).
listing() {
  "$run64" "$dump" "$("$run64" winepath -w "$1" | tr -d '\r')" 'HKLM\Software' 'HKCU\Software'
}

# regsvr32 [/u] of the installed 32-bit control, then of the 64-bit one: the order whose keys the
# package carries (the type library names the module registered last).
register() {
  "$run32" regsvr32 /s $1 "$folder32\\JKVARIANT.OCX"
  "$run64" regsvr32 /s $1 "$folder64\\JKVARIANT.OCX"
}

# Builds package $3 of version $2 in folder $1, which holds the listings before.txt and after.txt of a
# registration of modules installed in the install folders, and x64/, x86/ with those modules:
# make-wxs.py turns the difference into the package's source, wixl builds it.
build_package() {
  local here
  here=$(dirname "${BASH_SOURCE[0]}")
  python3 "$here/make-wxs.py" --before "$1/before.txt" --after "$1/after.txt" --folder64 "$folder64" \
    --folder32 "$folder32" --version "$2" --out "$1/JKVARIANT.wxs"
  cp "$here/install-folders.js" "$1/"
  # wixl finds the files that the source names relative to the folder it runs in. It reports its rows
  # named "*" (keys without values, which it writes as asked) as failed assertions.
  (cd "$1" && wixl -a x64 -o "$3" JKVARIANT.wxs 2> >(grep -v -e "string_get: assertion" -e "^$" >&2))
}
