#!/usr/bin/env bash
# Runs a command and keeps a copy of what it prints in a file: keep_output.sh FILE COMMAND...
set -euo pipefail
file=$1
shift
"$@" | tee "$file"
