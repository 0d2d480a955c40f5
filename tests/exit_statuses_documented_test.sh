#!/usr/bin/env bash
# The exit statuses as the README's table and the manual page's EXIT STATUS give them: the
# same rows in the same order, each a status and its report on standard error, and every
# report the one the tests expect of the program.
#
# Usage: exit_statuses_documented_test.sh <README.md> <greatest.1> <expected_texts.hpp>
set -euo pipefail
readme=$1 manual=$2 expected_texts=$3

# "status|report" per row; the report up to its first quoted part (an entry's text varies).
readme_rows() {
  sed -n '/^## Exit status/,/^## /p' "$readme" | grep -E '^\| [0-9]+ \|' |
    sed -E 's/^\| ([0-9]+) \|[^|]*\| *`?([^`|]*)`?.*$/\1|\2/; s/ *"….*//; s/ *$//'
}
manual_rows() {
  sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$manual" |
    awk '/^\.TP/ { expect_status = 1; next }
         expect_status && /^\.B [0-9]+$/ { if (status != "") print status "|" report; status = $2; report = "none"; expect_status = 0; next }
         status != "" && report == "none" && /^\.BR "/ { line = $0; sub(/^\.BR "/, "", line); sub(/".*/, "", line); report = line }
         END { if (status != "") print status "|" report }' |
    sed -E 's/ *$//'
}

readme_table=$(readme_rows)
manual_table=$(manual_rows)
failures=0
if [ "$readme_table" != "$manual_table" ]; then
  echo "FAILED: the README's exit statuses and the manual page's differ"
  diff <(echo "$readme_table") <(echo "$manual_table") || true
  failures=1
fi
if [ "$(echo "$readme_table" | wc -l)" -lt 7 ]; then
  echo "FAILED: the README's exit status table was not found whole:"
  echo "$readme_table"
  failures=1
fi
while IFS='|' read -r status report; do
  [ "$report" = none ] && continue
  if ! grep -qF -- "\"$report" "$expected_texts"; then
    echo "FAILED: status $status's report \"$report\" is not the one the tests expect"
    failures=1
  fi
done <<<"$readme_table"
((failures == 0)) && echo "ok: $(echo "$readme_table" | wc -l) exit statuses, the same in the README and the manual page"
exit "$failures"
