#!/usr/bin/env bash
# The library's ABI as libabigail reads it from the debug information:
# exported functions and data objects and every type they reach, records
# the host reads by offset included.
#   abi_baseline.sh check LIBRARY HEADERS_DIR BASELINE    abidiff against BASELINE
#   abi_baseline.sh update LIBRARY HEADERS_DIR BASELINE   write BASELINE
set -euo pipefail

usage="usage: abi_baseline.sh check|update LIBRARY HEADERS_DIR BASELINE"
[[ $# -eq 4 && ($1 == check || $1 == update) ]] || { echo "$usage" >&2; exit 2; }
mode=$1 lib=$2 headers=$3 baseline=$4

# Paths of the translation units name the checkout; the baseline keeps
# them relative to it so it reads the same from any clone.
source_dir=$(cd "$headers/.." && pwd)
dump() {
  abidw --exported-interfaces-only --headers-dir "$headers" --drop-private-types \
    --no-show-locs --no-comp-dir-path --no-corpus-path --type-id-style hash \
    --out-file "$1" "$lib"
  sed -i "s|path='$source_dir/|path='|" "$1"
}

if [[ $mode == update ]]; then
  dump "$baseline"
  echo "abi: wrote $baseline"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dump "$work/current.abi"
abidiff "$baseline" "$work/current.abi" || {
  status=$?
  echo "abi: $lib differs from $baseline (abidiff status $status, report above)." >&2
  echo "abi: a deliberate change for a new release updates the baseline in the same change: scripts/abi-baseline" >&2
  exit 1
}
