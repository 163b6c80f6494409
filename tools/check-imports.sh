#!/bin/bash
# Fails when a module imports anything but Windows system DLLs (the runtime must be linked statically).
#   check-imports.sh OBJDUMP MODULE...
set -euo pipefail
objdump=$1
shift
allowed='^(kernel32|user32|gdi32|advapi32|ole32|oleaut32|olepro32|msvcrt|ucrtbase|bcrypt|shell32|shlwapi|comctl32|comdlg32|ntdll|rpcrt4|version|uxtheme|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
for module in "$@"; do
  imports=$("$objdump" -p "$module" | sed -n 's/^\s*DLL Name: //p')
  if [ -z "$imports" ]; then
    echo "$module: no import table found" >&2
    status=1
    continue
  fi
  while read -r dll; do
    if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
      echo "$module imports $dll, which is not a Windows system DLL" >&2
      status=1
    fi
  done <<<"$imports"
  echo "$(basename "$module"): $(echo $imports)"
done
exit $status
