#!/usr/bin/env bash
# The installed tree as another project meets it. Installs the release build
# into a private prefix, checks that nothing there points back into the
# source or build tree, that only public headers are there and that each
# compiles on its own, then builds tests/consumer from a copy outside the
# source tree twice, once through find_package and once through pkg-config,
# and runs both programs.
#
# Usage: .ci/consumer.sh   (builds the release preset first if needed)
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh
src=$PWD

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --workflow --preset release
build=$(cd build/release && pwd -P)
cmake --install build/release --prefix "$prefix"

# Every installed file, binaries included, must stand on its own.
if leaks=$(grep -rlF -e "$src" -e "$build" "$prefix"); then
  fail "installed files name the source or build tree:
$leaks"
fi
pass "the installed tree names neither $src nor $build"

# Only the public face is installed: nothing of a detail/ folder (the
# shared schemehash/detail/ and each module's own, such as
# schemehash/digest/detail/), and no installed header that includes one of
# them (by any path that goes through a detail/ folder).
[ -d "$prefix/include/schemehash" ] || fail "no include/schemehash under $prefix"
internal=$(find "$prefix/include" -path '*/detail/*' ! -type d)
if [ -n "$internal" ]; then
  fail "the install holds internal files:
$internal"
fi
if leaning=$(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?detail/' "$prefix/include"); then
  fail "installed headers include a detail/ header:
$leaning"
fi
pass "the installed headers are public ones only: none under or including a detail/ folder"

# Each installed header compiles on its own against the prefix alone, so none
# leans on a file that was not installed.
headers=0
while IFS= read -r header; do
  name=${header#"$prefix/include/"}
  c++ -std=c++20 -fsyntax-only -I"$prefix/include" -x c++ - <<<"#include <$name>" ||
    fail "installed header <$name> does not compile on its own"
  headers=$((headers + 1))
done < <(find "$prefix/include" -name '*.hpp' | sort)
[ "$headers" -gt 0 ] || fail "no headers under $prefix/include"
pass "all $headers installed headers compile on their own"

cp -R tests/consumer "$tmp/consumer"

# CMake: only the private prefix may supply the package.
cmake -S "$tmp/consumer" -B "$tmp/build-cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
found=$(sed -n 's/^schemehash_DIR:PATH=//p' "$tmp/build-cmake/CMakeCache.txt")
case "$found" in
  "$prefix"/*) ;;
  *) fail "find_package took schemehash from '$found', not from $prefix" ;;
esac
cmake --build "$tmp/build-cmake"
"$tmp/build-cmake/consumer"
pass "find_package(schemehash) consumer built against $found and ran"

# pkg-config: the .pc file alone says where headers and library are.
pc=$(find "$prefix" -name schemehash.pc)
[ -n "$pc" ] || fail "no schemehash.pc under $prefix"
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")
[ "$(pkg-config --variable=prefix schemehash)" = "$prefix" ] ||
  fail "schemehash.pc names prefix '$(pkg-config --variable=prefix schemehash)', not $prefix"
flags=$(pkg-config --cflags --libs schemehash)
# shellcheck disable=SC2086 # the flags are words
c++ -std=c++20 -o "$tmp/consumer-pc" "$tmp/consumer/main.cpp" $flags
"$tmp/consumer-pc"
pass "pkg-config consumer built with '$flags' and ran"
