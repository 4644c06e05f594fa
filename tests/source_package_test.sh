#!/bin/sh
# Makes the source tarball with CPack, checks that it holds exactly the files that git tracks
# (in a git checkout), unpacks it, and builds it and passes its tests there, as someone given
# only the tarball would.
set -eu
build=$1
source_dir=${2:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/shar-source-XXXXXX")
# Tests run the program as an ordinary user too, who must reach it.
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "source package test: $*" >&2; exit 1; }

(cd "$build" && cpack -G TGZ --config CPackSourceConfig.cmake -B "$scratch" > "$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
tarball=$(ls "$scratch"/shar-*.tar.gz)
if [ -n "$source_dir" ] && git -C "$source_dir" rev-parse --show-toplevel > /dev/null 2>&1; then
  packed=$(tar -tzf "$tarball" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort)
  tracked=$(git -C "$source_dir" ls-files | LC_ALL=C sort)
  [ "$packed" = "$tracked" ] ||
    fail "the tarball does not hold exactly the tracked files: $(echo "$packed" > "$scratch/packed";
      echo "$tracked" | diff "$scratch/packed" - | grep '^[<>]' | head -5)"
else
  echo "source package test: not a git checkout, so the tarball's list is not checked"
fi
tar -xzf "$tarball" -C "$scratch"
source=$(ls -d "$scratch"/shar-*/)
[ -f "$source/LICENSE" ] || fail "no LICENSE in the tarball"
find "$source" -name '.git' -o -name 'build*' -type d | grep -q . && fail "build trees in the tarball"
cd "$source"
cmake -B build > "$scratch/build.log" 2>&1 && cmake --build build -j > "$scratch/build.log" 2>&1 ||
  { tail -30 "$scratch/build.log" >&2; fail "it does not build"; }
ctest --test-dir build --no-tests=error -j 4 -E '^Package\.' > "$scratch/test.log" 2>&1 ||
  { tail -30 "$scratch/test.log" >&2; fail "its tests fail"; }
