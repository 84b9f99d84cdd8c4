#!/usr/bin/env bash
# Every shell script of the checkout (found by its first line, build
# folders left out) passes shellcheck.
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: shellcheck_test.sh SOURCE_DIR" >&2; exit 2; }
src=$1

scripts=()
while IFS= read -r -d '' f; do
  head -n1 "$f" | grep -qE '^#!(/usr/bin/env (ba)?sh|/bin/(ba)?sh)' && scripts+=("$f")
done < <(find "$src" \( -path "$src/build*" -o -path "$src/.git" \) -prune -o -type f -print0)
[[ ${#scripts[@]} -gt 0 ]] || { echo "no shell scripts under $src" >&2; exit 1; }
shellcheck --external-sources "${scripts[@]}"
