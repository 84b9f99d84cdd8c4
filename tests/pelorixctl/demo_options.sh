#!/bin/sh
# scripts/demo's help is its header comment alone, and it refuses what it
# cannot do before it builds or starts anything.
# usage: demo_options.sh DEMO BUILD_DIR
demo=$1 build=$2
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
failed=0

# expect EXIT MESSAGE ARGS...
expect() {
  want=$1 message=$2
  shift 2
  err=$("$demo" "$@" 2>&1 >/dev/null)
  got=$?
  case "$err" in
  *"$message"*) ;;
  *) echo "demo $*: no '$message' in: $err"; failed=1 ;;
  esac
  [ "$got" -eq "$want" ] || { echo "demo $*: exit $got, want $want"; failed=1; }
}

help=$("$demo" --help) || { echo "demo --help failed"; failed=1; }
case "$help" in
*"scripts/demo --no-build [--build-dir DIR]"*) ;;
*) echo "demo --help shows no usage: $help"; failed=1 ;;
esac
case "$help" in
*"set -"*) echo "demo --help shows code: $help"; failed=1 ;;
esac

expect 2 "unknown option '--frobnicate'" --no-build --frobnicate
expect 2 "--build-dir needs a folder" --no-build --build-dir
expect 2 "no pelorix-sandbox in $empty/none" --no-build --build-dir "$empty/none"
expect 2 "--inside is for the sandbox's own use" --inside --no-build --build-dir "$build"
[ ! -e "$empty/none" ] || { echo "demo --no-build created $empty/none"; failed=1; }

# --shell-only skips the tour; the shell's prompt is marked and
# pelorixctl answers from the simulated router.
session=$(printf 'pelorixctl get_router_model\nexit\n' |
  "$demo" --no-build --build-dir "$build" --shell-only 2>&1)
case "$session" in
*"Who is this router"*) echo "demo --shell-only ran the tour: $session"; failed=1 ;;
esac
case "$session" in
*"[simulated router] "*) ;;
*) echo "demo --shell-only: no marked prompt in: $session"; failed=1 ;;
esac
case "$session" in
*"get_router_model: status 0 ok"*) ;;
*) echo "demo --shell-only: pelorixctl did not answer: $session"; failed=1 ;;
esac
exit $failed
