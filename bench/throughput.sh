#!/usr/bin/env bash
# The whole program on redirected input, next to the I/O floor and the typical dialog:
# cycles per second (median of RUNS runs) with output to /dev/null and to a pipe, peak
# memory, a check that the output is exactly right, and the start-up time.
#
#   throughput.sh GREATEST TOOLS_DIR [CYCLES] [RUNS]
#
# TOOLS_DIR holds the programs built from bench/ (dialog_input, run_measured, io_floor,
# typical_dialog, do_nothing).
set -euo pipefail

program=$1
tools=$2
cycles=${3:-1000000}
runs=${4:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/dialog_runs.sh"
make_dialog_input "$cycles"

check_output greatest "$program"
check_output typical_dialog "$tools/typical_dialog"

echo "throughput: $cycles cycles of three ordinary numbers and \"y\", $(wc -c <"$work/input") input bytes," \
  "$expected_bytes output bytes (checked); median of $runs runs"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-16s %-5s %12s %14s %13s %10s\n' program out seconds cycles/second peak_RSS_KiB "x typical"

declare -A cycles_per_second
row() {
  local name=$1 out=$2
  shift 2
  local got seconds rate
  got=$("$tools/run_measured" "$runs" "$work/input" "$out" "$@")
  [ "$(field exit "$got")" = 0 ] || { echo "$name failed: $got" >&2; exit 1; }
  seconds=$(field median_seconds "$got")
  rate=$(awk -v c="$cycles" -v s="$seconds" 'BEGIN { printf "%.0f", c / s }')
  cycles_per_second[$name.$out]=$rate
  printf '%-16s %-5s %12.4f %14s %13s %10s\n' "$name" "$out" "$seconds" "$rate" "$(field peak_rss_kib "$got")" \
    "$(awk -v r="$rate" -v t="${cycles_per_second[typical_dialog.$out]:-0}" \
      'BEGIN { if (t > 0) printf "%.1f", r / t; else print "-" }')"
}
for out in null pipe; do
  row typical_dialog "$out" "$tools/typical_dialog"
  row greatest "$out" "$program"
  row io_floor "$out" "$tools/io_floor" "$expected_bytes"
done

# Start-up: a whole run of one cycle ("1 2 3 n"), against a C program that does nothing.
printf '1\n2\n3\nn\n' >"$work/one_cycle"
startup_runs=$((runs * 100))
startup() {
  local got
  got=$("$tools/run_measured" "$startup_runs" "$work/one_cycle" null "$@")
  field median_seconds "$got"
}
ours=$(startup "$program")
reference=$(startup "$tools/do_nothing")
echo
echo "start-up: one-cycle run, median of $startup_runs runs (fork, exec, run, exit)"
awk -v o="$ours" -v r="$reference" 'BEGIN {
  printf "greatest %.1f us, do_nothing (C) %.1f us, ratio %.2f\n", o * 1e6, r * 1e6, o / r }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "goals: docs/performance.md"
