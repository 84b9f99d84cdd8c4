#!/usr/bin/env bash
# Every script of scripts/ and pelorix-sandbox answers --help on standard
# output with status 0, and refuses a bad command line with status 2 and a
# one-line reason, both without touching anything: the programs a script
# would start are stubs here that record being called.
set -euo pipefail

[[ $# -eq 2 ]] || { echo "usage: options_test.sh SOURCE_DIR SANDBOX" >&2; exit 2; }
src=$1 sandbox=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in apt-get sudo dpkg cmake ctest ninja valgrind clang clang++ gcc g++ abidw git; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$tool" "$work/calls" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
export PATH=$work/bin:$PATH
before=$(ls -A "$src")
failed=0
fail() { echo "$*" >&2; failed=1; }

# run PROGRAM ARGS...: sets status, out, err
run() {
  status=0
  "$@" >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out") err=$(cat "$work/err")
  if [[ -s $work/calls ]]; then
    fail "$*: started $(tr '\n' ';' <"$work/calls")"
    : >"$work/calls"
  fi
}

programs=("$sandbox")
for f in "$src"/scripts/*; do
  [[ -x $f ]] && programs+=("$f")
done
for p in "${programs[@]}"; do
  name=${p##*/}
  run "$p" --help
  [[ $status -eq 0 && -n $out && -z $err ]] || fail "$name --help: status $status, stderr '$err'"
  [[ $out == *"$name"* ]] || fail "$name --help does not show its usage: $out"
  # scripts/test hands the options it does not know to ctest.
  [[ $name == test ]] && continue
  run "$p" --no-such-option
  [[ $status -eq 2 && -z $out && $err == *"--no-such-option"* && $err != *$'\n'* ]] ||
    fail "$name --no-such-option: status $status, stderr '$err'"
done

# Options with a bad or missing value: program | arguments | reason shown.
while IFS='|' read -r program args reason; do
  [[ -n $program ]] || continue
  [[ $program == pelorix-sandbox ]] && program=$sandbox || program=$src/scripts/$program
  read -ra argv <<<"$args"
  run "$program" "${argv[@]}"
  [[ $status -eq 2 && $err == *"$reason"* && $err != *$'\n'* ]] ||
    fail "${program##*/} $args: status $status, stderr '$err', want '$reason'"
done <<'EOF_CASES'
test|--arch|--arch needs native, armhf or armhf-musl
test|--arch sparc|unknown architecture 'sparc'
fuzz|-t|-t needs a number of seconds
fuzz|-t soon|-t needs a number of seconds
fuzz|-t 5 no_such_target|no fuzz target 'no_such_target'
memcheck|--build-dir|--build-dir needs a folder
memcheck|--build-dir build extra|unexpected argument 'extra'
bench|--no-armhf extra|unexpected argument 'extra'
demo|--no-build --build-dir|--build-dir needs a folder
setup|--armhf --demo|one option at most
test|--broker|--broker needs newest, 23.05 or 21.02
test|--broker 19.07|--broker needs newest, 23.05 or 21.02
system-ubus||needs the output folder
system-ubus|--pair|--pair needs newest, 23.05 or 21.02
system-ubus|--pair 19.07 out|unknown pair '19.07'
system-ubus|--toolchain|--toolchain needs a CMake toolchain file
system-ubus|--toolchain /no/such.cmake out|no toolchain file '/no/such.cmake'
system-ubus|--sources|--sources needs a folder
system-ubus|a b|unexpected argument 'b'
pelorix-sandbox|--fixture|--fixture needs a value
pelorix-sandbox|--broker|--broker needs a value
pelorix-sandbox|--keep|--keep needs a value
pelorix-sandbox||no command
pelorix-sandbox|--shell -- true|--shell and a command exclude each other
EOF_CASES

# Without the pinned sources the build of the system libraries fails, naming
# what it needs, and makes nothing.
mkdir "$work/no-sources"
run "$src/scripts/system-ubus" --sources "$work/no-sources" "$work/out-dir"
[[ $status -eq 1 && $err == *"needs $work/no-sources/SHA256SUMS"* && ! -e $work/out-dir ]] ||
  fail "system-ubus without sources: status $status, stderr '$err'"

[[ $(ls -A "$src") == "$before" ]] || fail "the scripts changed the checkout: $(diff <(echo "$before") <(ls -A "$src"))"
exit $failed
