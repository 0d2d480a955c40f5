#!/usr/bin/env bash
# Instruction counts from callgrind, which, unlike wall time, do not depend on what else
# the machine is doing. Per item: the difference of two runs of N and 2N items, over N,
# so that start-up and set-up cancel out.
#
#   instructions.sh GREATEST TOOLS_DIR [ITEMS]
set -euo pipefail

program=$1
tools=$2
items=${3:-10000}

if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed: no instruction counts"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# instructions INPUT PROGRAM [ARGS...]: the instructions of one run.
instructions() {
  local input=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

per_item() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.0f", (b - a) / n }'; }

# Two corpora: dialog_input's ordinary numbers, and its wider one (--wide) of what people
# type, exponents, '+', leading zeros, a trailing '.' and negative zero included.
for corpus in ordinary wide; do
  option=
  [ "$corpus" = wide ] && option=--wide
  "$tools/dialog_input" "$items" $option >"$work/single"
  "$tools/dialog_input" $((items * 2)) $option >"$work/double"
  echo "instructions per cycle, $corpus numbers (callgrind; runs of $items and $((items * 2)) cycles)"
  for name in greatest typical_dialog; do
    path=$program
    [ "$name" = greatest ] || path=$tools/$name
    printf '%-16s %8s\n' "$name" "$(per_item "$(instructions "$work/single" "$path")" \
      "$(instructions "$work/double" "$path")" "$items")"
  done
done

printf '1\n2\n3\nn\n' >"$work/one_cycle"
echo
echo "instructions of a whole one-cycle run (start-up, one cycle, exit)"
printf '%-16s %8s\n' greatest "$(instructions "$work/one_cycle" "$program")"
printf '%-16s %8s\n' do_nothing "$(instructions "$work/one_cycle" "$tools/do_nothing")"

echo
echo "instructions per item of the conversions (runs of 1 and 2 rounds over $items items)"
printf '%-26s %13s %11s %7s %14s %9s %7s\n' corpus parse_number from_chars ratio format_number to_chars ratio
conversion() {
  local function=$1 corpus=$2
  per_item "$(instructions /dev/null "$tools/conversion_work" "$function" "$corpus" "$items" 1)" \
    "$(instructions /dev/null "$tools/conversion_work" "$function" "$corpus" "$items" 2)" "$items"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
# The corpora and which of them are plain, from the program that builds them.
mapfile -t corpora < <("$tools/conversion_work" --corpora)
for line in "${corpora[@]}"; do
  read -r corpus kind <<<"$line"
  parse=$(conversion parse_number "$corpus")
  from_chars=$(conversion from_chars "$corpus")
  format=- to_chars=- format_ratio=-
  if [ "$kind" = plain ]; then
    format=$(conversion format_number "$corpus")
    to_chars=$(conversion to_chars "$corpus")
    format_ratio=$(ratio "$format" "$to_chars")
  fi
  printf '%-26s %13s %11s %7s %14s %9s %7s\n' "$corpus" "$parse" "$from_chars" "$(ratio "$parse" "$from_chars")" \
    "$format" "$to_chars" "$format_ratio"
done

echo
echo "instructions per entry of the exact fast path with from_chars behind it, on the plain text"
printf '%-26s %13s %11s %7s\n' corpus exact_decimal from_chars ratio
for line in "${corpora[@]}"; do
  read -r corpus kind <<<"$line"
  [ "$kind" = plain ] || continue
  exact=$(conversion exact_decimal "$corpus")
  from_chars=$(conversion from_chars "$corpus")
  printf '%-26s %13s %11s %7s\n' "$corpus" "$exact" "$from_chars" "$(ratio "$exact" "$from_chars")"
done
echo
echo "goals: docs/performance.md"
