#!/bin/sh
# Makes the source tarball, checks that it holds exactly the files that git tracks (in a git
# checkout) and the time they carry, that it is made the same twice, unpacks it, and builds it
# and passes its tests there, as someone given only the tarball would; then that the Debian
# package made there is the one made here, byte for byte. A tool that is missing skips the
# test (status 77), or fails it where SHAR_REQUIRE_TOOLS asks for every tool.
set -eu
build=$1
source_dir=$2
# Whether the packages are compared: a sanitized build names its sources in the binary.
compare=$3
# The tarball is built as the build here is.
shift 3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/shar-source-XXXXXX")
# Tests run the program as an ordinary user too, who must reach it.
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT
label="source package test"
. "$(dirname "$0")/need_tool.sh"
need git
need dpkg-shlibdeps

cmake --build "$build" --target source_tarball > "$scratch/pack.log" 2>&1 ||
  { cat "$scratch/pack.log" >&2; fail "the tarball could not be made"; }
tarball=$(ls "$build"/shar-*.tar.gz)
cp "$tarball" "$scratch/first.tar.gz"
sleep 1
cmake --build "$build" --target source_tarball > /dev/null 2>&1
cmp -s "$tarball" "$scratch/first.tar.gz" || fail "two tarballs of the same files differ"
# Whether the checkout is the commit the tarball holds; a tree without git is what it holds.
clean=1
if git -C "$source_dir" rev-parse --git-dir > /dev/null 2>&1; then
  packed=$(tar -tzf "$tarball" | sed 's|^[^/]*/||' | LC_ALL=C sort)
  tracked=$( (git -C "$source_dir" ls-tree -r --name-only HEAD; echo SOURCE_DATE_EPOCH) |
    LC_ALL=C sort)
  [ "$packed" = "$tracked" ] ||
    fail "the tarball does not hold exactly the committed files: $(echo "$packed" > "$scratch/packed";
      echo "$tracked" | diff "$scratch/packed" - | grep '^[<>]' | head -5)"
  epoch=$(git -C "$source_dir" log -1 --format=%ct)
  [ "$(tar -xzOf "$tarball" --wildcards '*/SOURCE_DATE_EPOCH')" = "${SOURCE_DATE_EPOCH:-$epoch}" ] ||
    fail "the tarball carries another time than the last commit's"
  [ -z "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ] || clean=0
  # The tarball is the commit, whatever the work tree and the index hold: in a clone with a
  # file edited, one deleted and one added to the index, it is the clone's commit still.
  git clone -q --local "$source_dir" "$scratch/clone" 2> /dev/null
  echo edited >> "$scratch/clone/README.md"
  rm "$scratch/clone/LICENSE"
  echo added > "$scratch/clone/ADDED" && git -C "$scratch/clone" add ADDED
  sh "$source_dir/packaging/pack.sh" source "$scratch/clone" "$scratch/edited.tar.gz" top
  mkdir "$scratch/edited" "$scratch/committed"
  tar -xzf "$scratch/edited.tar.gz" -C "$scratch/edited"
  git -C "$scratch/clone" archive HEAD | tar -x -C "$scratch/committed"
  echo "${SOURCE_DATE_EPOCH:-$(git -C "$scratch/clone" log -1 --format=%ct)}" \
    > "$scratch/committed/SOURCE_DATE_EPOCH"
  diff -r "$scratch/edited/top" "$scratch/committed" > "$scratch/edited.diff" ||
    fail "the tarball of an edited tree is not its commit: $(head -5 "$scratch/edited.diff")"
fi
tar -xzf "$tarball" -C "$scratch"
source=$(ls -d "$scratch"/shar-*/)
[ -f "$source/LICENSE" ] || fail "no LICENSE in the tarball"
find "$source" -name '.git' -o -name 'build*' -type d | grep -q . && fail "build trees in the tarball"
cd "$source"
cmake -B build "$@" > "$scratch/build.log" 2>&1 && cmake --build build -j > "$scratch/build.log" 2>&1 ||
  { tail -30 "$scratch/build.log" >&2; fail "it does not build"; }
ctest --test-dir build --no-tests=error -j 4 -E '^Package\.' > "$scratch/test.log" 2>&1 ||
  { tail -30 "$scratch/test.log" >&2; fail "its tests fail"; }
# The same package from the tarball, without git, as from the checkout, where the checkout is
# the commit the tarball holds.
[ "$compare" = 1 ] && [ "$clean" = 1 ] || exit 0
(cd build && cpack -G DEB -B "$scratch/there" > "$scratch/cpack.log" 2>&1) &&
  (cd "$build" && cpack -G DEB -B "$scratch/here" >> "$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
cmp "$scratch"/there/shar_*.deb "$scratch"/here/shar_*.deb ||
  fail "the package made from the tarball differs from the one made from the checkout"
