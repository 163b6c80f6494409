#!/bin/bash
# Runs a command and compares what it prints (line ends made Unix ones) with an expected file.
#   check-output.sh <expected file> <command> [args...]
set -uo pipefail
expected=$1
shift
actual=$("$@" 2>&1 | tr -d '\r')
if diff -u "$expected" <(printf '%s\n' "$actual"); then
  echo "output as expected: $(basename "$expected")"
else
  exit 1
fi
