#!/usr/bin/env bash
# Runs README's firmware recipe as it stands, with only SDK set, against a
# folder laid out as a firmware SDK lays it: staging_dir/toolchain-*/bin
# with the compilers under the SDK's names (Debian's armhf cross toolchain
# behind them) and staging_dir/target-* holding cJSON, wireless-tools and
# libubox/libubus (upstream's, from scripts/system-ubus), which the block's
# built-in client must leave alone. Once with cJSON's .pc in the staging
# dir and once without. Then a host builds against the staging dir with
# pkg-config reading it alone.
set -euo pipefail

usage="usage: sdk_recipe_test.sh SOURCE_DIR"
[[ $# -eq 1 ]] || { echo "$usage" >&2; exit 2; }
src=$(cd "$1" && pwd)
marker='<!-- tests/install/sdk_recipe_test.sh runs this block -->'
triplet=arm-linux-gnueabihf

fail() { echo "sdk_recipe_test: $*" >&2; exit 1; }

# The indented block after the marker, as a reader would paste it.
recipe=$(awk -v m="$marker" '$0 == m { on = 1; next }
  on && /^    / { print substr($0, 5); seen = 1; next }
  on && seen { exit }' "$src/README.md")
[[ -n $recipe ]] || fail "no block after '$marker' in README.md"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# sdk_layout SDK: the toolchain and the staging dir's packages.
sdk_layout() {
  local sdk=$1
  local tc=$sdk/staging_dir/toolchain-arm_cortex-a7+neon-vfpv4_gcc-12_glibc_eabi
  local target=$sdk/staging_dir/target-arm_cortex-a7+neon-vfpv4_glibc_eabi
  mkdir -p "$tc/bin" "$target/usr/include" "$target/usr/lib/pkgconfig"
  local tool
  for tool in gcc g++ cpp ar ranlib strip nm objcopy objdump readelf ld gcc-ar gcc-nm gcc-ranlib; do
    printf '#!/bin/sh\nexec /usr/bin/%s-%s "$@"\n' "$triplet" "$tool" >"$tc/bin/arm-openwrt-linux-$tool"
    chmod +x "$tc/bin/arm-openwrt-linux-$tool"
  done
  cp -r /usr/include/cjson "$target/usr/include/"
  cp /usr/include/iwlib.h /usr/include/wireless.h "$target/usr/include/"
  cp -P /usr/lib/$triplet/libcjson.so* /usr/lib/$triplet/libiw.so* "$target/usr/lib/"
  # Upstream libubox and libubus, built for the target as the SDK builds them.
  local ubus
  ubus=$("$src/scripts/system-ubus" --toolchain "$src/cmake/armhf.cmake" "$sdk/ubus" | tail -n 1)
  cp -r "$ubus/include/." "$target/usr/include/"
  cp -P "$ubus"/lib/*.so* "$target/usr/lib/"
}

# The .pc an SDK's cJSON package stages.
cjson_pc() {
  cat <<'EOF'
prefix=/usr
libdir=${prefix}/lib
includedir=${prefix}/include

Name: libcjson
Version: 1.7.15
Description: Ultralightweight JSON parser in ANSI C
Libs: -L${libdir} -lcjson
Cflags: -I${includedir} -I${includedir}/cjson
EOF
}

# A copy of the checkout, since the recipe builds inside it.
checkout() {
  local into=$1 entry
  mkdir -p "$into"
  shopt -s nullglob dotglob
  for entry in "$src"/*; do
    case ${entry##*/} in build* | .git | router-root) continue ;; esac
    cp -r "$entry" "$into/"
  done
  shopt -u nullglob dotglob
}

for variant in with-cjson-pc without-cjson-pc; do
  sdk=$work/$variant/sdk tree=$work/$variant/src
  sdk_layout "$sdk"
  target=$(echo "$sdk"/staging_dir/target-*)
  [[ $variant == without-cjson-pc ]] || cjson_pc >"$target/usr/lib/pkgconfig/libcjson.pc"
  checkout "$tree"

  (cd "$tree" && SDK=$sdk bash -euo pipefail -c "$recipe") >"$work/$variant.log" 2>&1 ||
    { cat "$work/$variant.log" >&2; fail "$variant: the recipe failed"; }
  log=$(cat "$work/$variant.log")
  [[ $log != *"Could NOT find"* ]] || fail "$variant: the configure missed something:"$'\n'"$log"
  [[ $log == *"ubus: the built-in"* ]] || fail "$variant: not built with the built-in client:"$'\n'"$log"

  # The staging dir holds what other packages build against, the image
  # root what the router runs.
  for f in usr/include/pelorix.h usr/include/pelorix_version.h usr/lib/libpelorix.so usr/lib/pkgconfig/pelorix.pc; do
    [[ -f $target/$f ]] || fail "$variant: the staging dir has no $f"
  done
  root=$(cd "$tree/router-root" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
  [[ $root == "usr/bin/pelorixctl usr/lib/libpelorix.so " ]] || fail "$variant: the image root holds $root"
  needs=$("$triplet-readelf" -d "$tree/router-root/usr/lib/libpelorix.so" | grep NEEDED)
  for lib in libcjson.so.1 libiw.so.30; do
    [[ $needs == *"[$lib]"* ]] || fail "$variant: libpelorix.so does not need $lib:"$'\n'"$needs"
  done
  [[ $needs != *libub* ]] || fail "$variant: libpelorix.so links a system libubus or libubox:"$'\n'"$needs"
  if [[ $variant == with-cjson-pc ]]; then
    grep -q '^Requires.private: libcjson' "$target/usr/lib/pkgconfig/pelorix.pc" || fail "pelorix.pc does not require libcjson"
  else
    grep -q '^Libs.private: -lcjson' "$target/usr/lib/pkgconfig/pelorix.pc" || fail "pelorix.pc does not list -lcjson"
  fi

  # Another package of the SDK: pkg-config on the staging dir alone.
  read -ra flags <<<"$(PKG_CONFIG_SYSROOT_DIR=$target PKG_CONFIG_LIBDIR=$target/usr/lib/pkgconfig \
    pkg-config --cflags --libs pelorix)"
  tc=$(echo "$sdk"/staging_dir/toolchain-*)
  "$tc/bin/arm-openwrt-linux-gcc" -std=c99 -Wall -Werror "$src/tests/install/host/host.c" "${flags[@]}" \
    -Wl,-rpath-link,"$target/usr/lib" -o "$work/$variant/host" || fail "$variant: the host does not build"
  "$triplet-readelf" -d "$work/$variant/host" | grep -q 'NEEDED.*\[libpelorix\.so\]' ||
    fail "$variant: the host does not need libpelorix.so"
done
