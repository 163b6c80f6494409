#!/bin/bash
# Fails when a shipped module carries the debug assertions: the message format of a failed check
# (base/jk_assert.h) is in every module built with JK_CHECKS.
#   check-unchecked.sh MODULE...
set -euo pipefail
status=0
for module in "$@"; do
  if grep -qF ': check failed: ' "$module"; then
    echo "$module is built with the debug assertions (JK_CHECKS)" >&2
    status=1
  else
    echo "$(basename "$module"): no debug assertions"
  fi
done
exit $status
