#!/bin/sh
# Makes the archives that carry shar, the same bytes wherever and whenever they are made from
# one commit: names sorted, one time for every file, no owner or mode of the machine's own.
#
#   packaging/pack.sh source SOURCE_DIR OUTPUT.tar.gz TOP
#       the source tarball: the files of the last commit as committed, whatever the work
#       tree and the index hold (in a tree without git, every file but build trees), and
#       SOURCE_DATE_EPOCH, under TOP/
#   packaging/pack.sh zip SOURCE_DIR OUTPUT.zip TOP FILE...
#       the Windows zip: the files under TOP/
#
# The time is SOURCE_DATE_EPOCH where it is set, else the last commit's, else the one in the
# file SOURCE_DATE_EPOCH that a source tarball carries.
set -eu
kind=$1
source_dir=$2
output=$3
top=$4
shift 4
output=$(cd "$(dirname "$output")" && pwd)/$(basename "$output")

in_git() { command -v git > /dev/null && git -C "$source_dir" rev-parse --git-dir > /dev/null 2>&1; }

epoch=${SOURCE_DATE_EPOCH:-}
if [ -z "$epoch" ] && in_git; then
  epoch=$(git -C "$source_dir" log -1 --format=%ct)
fi
if [ -z "$epoch" ] && [ -f "$source_dir/SOURCE_DATE_EPOCH" ]; then
  epoch=$(cat "$source_dir/SOURCE_DATE_EPOCH")
fi
case $epoch in
  '' | *[!0-9]*) echo "pack: no time for the files: set SOURCE_DATE_EPOCH" >&2; exit 1 ;;
esac

stage=$(mktemp -d "${TMPDIR:-/tmp}/shar-pack-XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$top"

# Copies the files named on standard input, one a line, from the source into the stage.
copy_listed() {
  while IFS= read -r file; do
    mkdir -p "$stage/$top/$(dirname "$file")"
    cp -p "$source_dir/$file" "$stage/$top/$file"
  done
}

case $kind in
  source)
    if in_git; then
      git -C "$source_dir" archive --format=tar HEAD | tar -x -C "$stage/$top"
    else
      (cd "$source_dir" && find . -type f ! -path './.git/*' ! -path './build*/*' |
        sed 's|^\./||') | copy_listed
    fi
    echo "$epoch" > "$stage/$top/SOURCE_DATE_EPOCH"
    (cd "$stage" && find "$top" -type f | LC_ALL=C sort > list &&
      tar --create --format=gnu --no-recursion --files-from=list --owner=0 --group=0 \
        --numeric-owner --mode='a+rX,u+w,go-w' --mtime="@$epoch" | gzip -9n) > "$output"
    ;;
  zip)
    for file in "$@"; do
      cp "$file" "$stage/$top/"
    done
    chmod -R a+rX,u+w,go-w "$stage/$top"
    find "$stage/$top" -exec touch -h -d "@$epoch" {} +
    rm -f "$output"
    # -X: no owner or extra times; DOS times are local, so the zone is fixed.
    (cd "$stage" && find "$top" -type f | LC_ALL=C sort | TZ=UTC0 zip -q -X -D "$output" -@)
    ;;
  *)
    echo "usage: packaging/pack.sh source|zip SOURCE_DIR OUTPUT TOP [FILE...]" >&2
    exit 2
    ;;
esac
