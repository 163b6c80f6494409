#!/bin/bash
# Runs every VBScript and JScript example of a README through cscript and compares what it prints
# with the output the README shows for it. An example is a fenced block opened with ```vbscript or
# ```javascript; the next fenced block, opened with ```text, is its output (line ends made Unix ones).
# An example without its output block is an error: what the README shows is what is checked.
#   check-readme-examples.sh <README> <work folder> <Wine runner>
set -uo pipefail
readme=$1
work=$2
run=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
# Writes example N to $work/N.vbs or N.js and its output to $work/N.txt; prints the count, or
# "missing N" for an example with no output block.
count=$(awk -v dir="$work" '
  want == 2 && /^```/ && $0 != "```text" { missing = n; exit }
  /^```(vbscript|javascript)$/ && !inblock { n++; kind = ($0 ~ /vbscript/) ? "vbs" : "js";
    file = dir "/" n "." kind; inblock = 1; want = 1; next }
  /^```text$/ && !inblock && want == 2 { file = dir "/" n ".txt"; inblock = 1; want = 0; printf "" > file; next }
  /^```/ && inblock { inblock = 0; close(file); if (want == 1) want = 2; next }
  inblock { print > file; next }
  END { if (missing || want != 0) print "missing " (missing ? missing : n); else print n + 0 }' "$readme")
case $count in
  missing*) echo "README example ${count#missing } has no output block after it"; exit 1 ;;
  0 | "") echo "no examples found in $readme"; exit 1 ;;
esac
failed=0
for ((i = 1; i <= count; i++)); do
  script=$(ls "$work/$i".vbs "$work/$i".js 2>/dev/null | head -n 1)
  windows="Z:$(printf '%s' "$script" | tr / '\\')"
  actual=$("$run" cscript //nologo "$windows" 2>&1 | tr -d '\r')
  if ! diff -u --label "README example $i (expected)" --label "README example $i (printed)" \
      "$work/$i.txt" <(printf '%s\n' "$actual"); then
    failed=$((failed + 1))
  fi
done
echo "README examples: $((count - failed)) of $count printed what the README shows"
[ "$failed" -eq 0 ]
