#!/usr/bin/env bash
# Entries of a gigabyte through a pipe, against a reader that does nothing with the same
# bytes: for each form, the median wall time of RUNS interleaved runs of
# `cat FILE | greatest` and of `cat FILE | cat > /dev/null`, their ratio, greatest's peak
# RSS, and a check of the number shown. Each input file is made in a temporary directory
# and removed before the next.
#
#   long_entries.sh GREATEST [BYTES] [RUNS]
set -euo pipefail

program=$1
bytes=${2:-1000000000}
runs=${3:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# repeat TEXT: TEXT repeated to about `bytes` bytes, whole repetitions only.
repeat() {
  local unit
  unit=$(printf '%s' "$1" | wc -c)
  (set +o pipefail; yes "$1" | tr -d '\n' | head -c $(((bytes / unit) * unit)))
}

make_input() {
  case $1 in
    digits) printf '0.'; repeat 142857 ;;
    arabic_indic) printf '0.'; repeat '١٤٢٨٥٧' ;;
    underscored) printf '0.'; repeat 142_857_; printf 142 ;;
    white_space)
      bytes=$((bytes / 2)) repeat ' 	'
      printf 5
      bytes=$((bytes / 2)) repeat ' 	'
      ;;
    wide_white_space)
      bytes=$((bytes / 2)) repeat '　'
      printf 5
      bytes=$((bytes / 2)) repeat '　'
      ;;
  esac
  printf '\n-1\n-2\nn\n'
}

expected_value() {
  case $1 in
    white_space | wide_white_space) echo 5.0 ;;
    *) echo 0.14285714285714285 ;;
  esac
}

# seconds COMMAND...: the wall time of one run.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "entries of $bytes bytes through a pipe; median of $runs interleaved runs; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-18s %10s %12s %7s %14s\n' form greatest_s cat_s ratio peak_RSS_KiB
for form in digits arabic_indic underscored white_space wide_white_space; do
  make_input "$form" >"$work/input"
  out=$(cat "$work/input" | "$program")
  grep -q "('$(expected_value "$form")')" <<<"$out" || { echo "$form: wrong output: $out" >&2; exit 1; }
  ours=() theirs=()
  for ((i = 0; i < runs; i++)); do
    ours+=("$(seconds sh -c 'cat "$1" | "$2" >/dev/null' - "$work/input" "$program")")
    theirs+=("$(seconds sh -c 'cat "$1" | cat >/dev/null' - "$work/input")")
  done
  rss=$( { cat "$work/input" | /usr/bin/time -f %M "$program" >/dev/null; } 2>&1 | tail -n 1)
  ours_median=$(printf '%s\n' "${ours[@]}" | median)
  theirs_median=$(printf '%s\n' "${theirs[@]}" | median)
  printf '%-18s %10s %12s %7s %14s\n' "$form" "$ours_median" "$theirs_median" \
    "$(awk -v a="$ours_median" -v b="$theirs_median" 'BEGIN { printf "%.2f", a / b }')" "$rss"
  rm -f "$work/input"
done
echo "goals: docs/performance.md"
