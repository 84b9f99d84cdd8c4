#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR and checks the installed files
# against installed.expected; builds host/ against that tree once with
# pkg-config and once with find_package, and runs both in the simulated
# router. The same for a cross build: its hosts run under the emulator.
set -euo pipefail

usage="usage: consumer_test.sh BUILD_DIR LIBDIR CONFIG C_COMPILER TOOLCHAIN_FILE|'' TRIPLET SANDBOX READELF [STAGING]"
[[ $# -eq 8 || $# -eq 9 ]] || { echo "$usage" >&2; exit 2; }
build=$1 libdir=$2 config=$3 cc=$4 toolchain=$5 triplet=$6 sandbox=$7 readelf=$8 staging=${9:-}
here=$(cd "$(dirname "$0")" && pwd)
prefix=/usr

fail() { echo "consumer_test: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest=$work/dest
lib=$dest$prefix/$libdir

DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

(cd "$dest$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/installed"
sed -e "s|LIBDIR|$libdir|" -e "s|CONFIG|$config|" "$here/installed.expected" | sort >"$work/expected"
diff -u "$work/expected" "$work/installed" || fail "installed files differ from installed.expected"

# pkg-config as a firmware SDK runs it: the staging dir is the sysroot and
# its .pc files the only ones. A staging dir holds cJSON's .pc beside ours
# when pelorix.pc requires it (this build found one), as an SDK's does; a
# toolchain with a staging folder of its own (the target's cJSON and libiw)
# has that folder laid into the same tree.
if [[ -n $staging ]]; then
  cp -a "$staging/." "$dest/"
elif grep -q '^Requires.private:.*libcjson' "$lib/pkgconfig/pelorix.pc"; then
  cjson_pc=$(PKG_CONFIG_LIBDIR=/usr/lib/$triplet/pkgconfig:/usr/share/pkgconfig pkg-config --path libcjson)
  cp "$cjson_pc" "$lib/pkgconfig/"
fi
export PKG_CONFIG_SYSROOT_DIR=$dest
export PKG_CONFIG_LIBDIR=$lib/pkgconfig
version=$(pkg-config --modversion pelorix)
read -ra flags <<<"$(pkg-config --cflags --libs pelorix)"
"$cc" -std=c99 -Wall -Wextra -Werror "$here/host/host.c" "${flags[@]}" -o "$work/host-pkgconfig"
# The file finds its prefix from its own place: a moved tree reads right
# without any sysroot.
mv "$dest" "$work/moved"
includedir=$(env -u PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR="$work/moved$prefix/$libdir/pkgconfig" \
  pkg-config --variable=includedir pelorix)
[[ $(realpath "$includedir") == "$work/moved$prefix/include" ]] ||
  fail "pelorix.pc in a moved tree names $includedir"
mv "$work/moved" "$dest"

cmake_args=(-S "$here/host" -B "$work/cmake" -G Ninja -DCMAKE_C_COMPILER="$cc")
[[ -z $toolchain ]] || cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
CMAKE_PREFIX_PATH=$dest$prefix cmake "${cmake_args[@]}" >"$work/cmake.log" ||
  { cat "$work/cmake.log" >&2; fail "find_package(pelorix) failed"; }
cmake --build "$work/cmake" >/dev/null

# One version everywhere: header macro, pelorix.pc and the library's note.
"$readelf" -p .note.pelorix "$lib/libpelorix.so" | grep -q "  $version\$" ||
  fail "the library's version note does not say $version"
expected=$(printf 'version %s\nsn KV5093D2145000731\nmodel KV5093' "$version")
# The installed library first, then whatever the build's own libraries need.
libpath=$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
# The installed tool finds the installed library and reads its version.
ctl=$(LD_LIBRARY_PATH=$libpath "$sandbox" --keep "$work" -- "$dest$prefix/bin/pelorixctl" --version) ||
  fail "the installed pelorixctl --version exited $?"
[[ $ctl == *"libpelorix $version (libpelorix.so)"* ]] || fail "the installed pelorixctl says: $ctl"

for host in host-pkgconfig cmake/host; do
  out=$(LD_LIBRARY_PATH=$libpath "$sandbox" --keep "$work" -- "$work/$host") || fail "$host exited $?"
  [[ $out == "$expected" ]] || fail "$host printed:"$'\n'"$out"$'\n'"expected:"$'\n'"$expected"
  # Linked programs record the file name the host opens.
  "$readelf" -d "$work/$host" | grep -q 'NEEDED.*\[libpelorix\.so\]' || fail "$host does not need libpelorix.so"
done
