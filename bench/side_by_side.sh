#!/usr/bin/env bash
# Two builds of the program in one run, interleaved: run A, run B, run A, ... so that
# whatever else the machine does weighs on both alike. Cycles per second of each (median
# of PAIRS runs) with output to /dev/null and to a pipe, and B's rate over A's. Both must
# give exactly the expected output.
#
#   side_by_side.sh PROGRAM_A PROGRAM_B TOOLS_DIR [CYCLES] [PAIRS]
#
# TOOLS_DIR holds the programs built from bench/ (dialog_input, run_measured).
set -euo pipefail

program_a=$1
program_b=$2
tools=$3
cycles=${4:-1000000}
pairs=${5:-7}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/dialog_runs.sh"
make_dialog_input "$cycles"
check_output "$program_a" "$program_a"
check_output "$program_b" "$program_b"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "side by side: A = $program_a, B = $program_b"
echo "$cycles cycles, median of $pairs interleaved pairs; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-5s %12s %12s %14s %14s %8s\n' out A_seconds B_seconds A_cycles/s B_cycles/s B/A
for out in null pipe; do
  : >"$work/a"
  : >"$work/b"
  for ((i = 0; i < pairs; ++i)); do
    field median_seconds "$("$tools/run_measured" 1 "$work/input" "$out" "$program_a")" >>"$work/a"
    field median_seconds "$("$tools/run_measured" 1 "$work/input" "$out" "$program_b")" >>"$work/b"
  done
  a=$(median <"$work/a")
  b=$(median <"$work/b")
  awk -v o="$out" -v a="$a" -v b="$b" -v c="$cycles" \
    'BEGIN { printf "%-5s %12.4f %12.4f %14.0f %14.0f %8.2f\n", o, a, b, c / a, c / b, a / b }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
