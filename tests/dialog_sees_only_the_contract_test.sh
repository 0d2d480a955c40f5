#!/usr/bin/env bash
# The dialog sees the entry syntax and the text form only through their contract: every
# quoted include of a file in src/dialog names a file of its own folder or number_text.hpp,
# and no path. The build's include directories keep the rest of src/number_text out of
# sight; a relative path such as "../number_text/entry_state.hpp" would get past them.
#
# Usage: dialog_sees_only_the_contract_test.sh <src directory>
set -euo pipefail
src=$1
failures=0
for file in "$src"/dialog/*.cpp "$src"/dialog/*.hpp; do
  while IFS= read -r included; do
    if [ "$included" = number_text.hpp ]; then continue; fi
    if [[ "$included" != */* && -f "$src/dialog/$included" ]]; then continue; fi
    echo "FAILED: ${file#"$src"/} includes \"$included\", which is neither of src/dialog nor number_text.hpp"
    failures=1
  done < <(sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
done
exit $failures
