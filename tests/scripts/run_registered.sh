#!/bin/bash
# Runs a Windows command while another copy of the control is the registered one, then registers the
# usual copy again; answers the command's exit status.
#   run_registered.sh <Wine runner> <control to register> <control to register again> COMMAND...
set -uo pipefail
run=$1
use=$2
restore=$3
shift 3
"$run" regsvr32 /s "$use" || exit 1
"$run" "$@"
status=$?
"$run" regsvr32 /s "$restore" || exit 1
exit $status
