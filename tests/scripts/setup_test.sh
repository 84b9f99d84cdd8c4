#!/usr/bin/env bash
# scripts/setup --armhf-musl adds the deb-src entry apt-get source needs, in
# the form of the sources apt has (deb822 or one-line), once: run twice on
# a temporary apt folder (PELORIX_APT_DIR), with apt-get, dpkg and sudo
# stubbed, so nothing is installed and the machine's apt is not touched.
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: setup_test.sh SOURCE_DIR" >&2; exit 2; }
setup=$1/scripts/setup

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\necho "apt-get $*" >>"%s"\n' "$work/calls" >"$work/bin/apt-get"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho armhf\n' >"$work/bin/dpkg"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/npm"
chmod +x "$work/bin"/*
export PATH=$work/bin:$PATH
failed=0
fail() { echo "setup_test: $*" >&2; failed=1; }
# What setup added to DIR, the names on one line.
added() { find "$1" -mindepth 1 ! -name debian.sources -printf '%f\n' | sort | tr '\n' ' '; }

deb822='Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg'
one_line='# deb-src http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm main
deb [arch=amd64] http://security.debian.org/debian-security bookworm-security main'

# check CASE FILE TEXT WANT_FILE WANT: with FILE of the apt folder holding
# TEXT, setup writes WANT into sources.list.d/WANT_FILE; WANT_FILE "-" is
# nothing to add, "" a refusal.
check() {
  local name=$1 file=$2 text=$3 want_file=$4 want=$5 apt
  apt=$work/$name
  mkdir -p "$apt/sources.list.d"
  [[ -z $file ]] || printf '%s\n' "$text" >"$apt/$file"
  [[ $name != leftover ]] || : >"$apt/sources.list.d/pelorix-deb-src.sources"
  local run status
  for run in 1 2; do
    : >"$work/calls"
    status=0
    PELORIX_APT_DIR=$apt "$setup" --armhf-musl >"$work/out" 2>&1 || status=$?
    if [[ -z $want_file ]]; then
      if [[ $status -ne 2 ]] || ! grep -q 'no deb or Types: deb line' "$work/out"; then
        fail "$name: status $status: $(cat "$work/out")"
      fi
      [[ -z $(added "$apt/sources.list.d") ]] || fail "$name: left $(added "$apt/sources.list.d")"
      return
    fi
    [[ $status -eq 0 ]] || fail "$name run $run: status $status: $(cat "$work/out")"
    local updates
    updates=$(grep -c '^apt-get.* update' "$work/calls" || true)
    [[ $run -eq 1 && $updates -eq 1 && $want_file != - || ( $run -eq 2 || $want_file == - ) && $updates -eq 0 ]] ||
      fail "$name run $run: apt-get update $updates times"
  done
  if [[ $want_file == - ]]; then
    [[ -z $(added "$apt/sources.list.d") ]] || fail "$name: added $(added "$apt/sources.list.d")"
    return
  fi
  [[ $(added "$apt/sources.list.d") == "$want_file " ]] ||
    fail "$name: sources.list.d holds $(added "$apt/sources.list.d"), want $want_file"
  [[ $(cat "$apt/sources.list.d/$want_file" 2>/dev/null) == "$want" ]] ||
    fail "$name: $want_file holds '$(cat "$apt/sources.list.d/$want_file" 2>/dev/null)'"
}

check deb822 sources.list.d/debian.sources "$deb822" pelorix-deb-src.sources "${deb822/Types: deb/Types: deb-src}"
check one-line sources.list "$one_line" pelorix-deb-src.list \
  "deb-src http://deb.debian.org/debian bookworm main
deb-src [arch=amd64] http://security.debian.org/debian-security bookworm-security main"
check leftover sources.list "$one_line" pelorix-deb-src.list \
  "deb-src http://deb.debian.org/debian bookworm main
deb-src [arch=amd64] http://security.debian.org/debian-security bookworm-security main"
check has-deb-src sources.list "$one_line
deb-src http://deb.debian.org/debian bookworm main" - ''
check nothing '' '' '' ''
exit $failed
