#!/bin/sh
# Makes the source tarball with CPack, unpacks it, and builds it and passes its tests there,
# as someone given only the tarball would.
set -eu
build=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/shar-source-XXXXXX")
# Tests run the program as an ordinary user too, who must reach it.
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "source package test: $*" >&2; exit 1; }

(cd "$build" && cpack -G TGZ --config CPackSourceConfig.cmake -B "$scratch" > "$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
tarball=$(ls "$scratch"/shar-*.tar.gz)
tar -xzf "$tarball" -C "$scratch"
source=$(ls -d "$scratch"/shar-*/)
[ -f "$source/LICENSE" ] || fail "no LICENSE in the tarball"
find "$source" -name '.git' -o -name 'build*' -type d | grep -q . && fail "build trees in the tarball"
cd "$source"
cmake -B build > "$scratch/build.log" 2>&1 && cmake --build build -j > "$scratch/build.log" 2>&1 ||
  { tail -30 "$scratch/build.log" >&2; fail "it does not build"; }
ctest --test-dir build --no-tests=error -j 4 -E '^Package\.' > "$scratch/test.log" 2>&1 ||
  { tail -30 "$scratch/test.log" >&2; fail "its tests fail"; }
