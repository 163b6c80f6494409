#!/bin/bash
# Runs a Windows command while the control is not registered, then registers it again; answers the
# command's exit status.
#   run_unregistered.sh <Wine runner> <control> COMMAND...
set -uo pipefail
run=$1
control=$2
shift 2
"$run" regsvr32 /s /u "$control" || exit 1
"$run" "$@"
status=$?
"$run" regsvr32 /s "$control" || exit 1
exit $status
