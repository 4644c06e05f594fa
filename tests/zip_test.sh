#!/bin/sh
# zip_test.sh BUILD OBJDUMP: the Windows zip holds shar.exe, without debug information, the
# README and the license, and is made the same twice, a while apart and with shar.exe touched
# between.
set -eu
build=$1
objdump=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/shar-zip-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
label="zip test"
. "$(dirname "$0")/need_tool.sh"
need zip
cmake --build "$build" --target zip > "$scratch/log" 2>&1 || { cat "$scratch/log" >&2; fail "no zip"; }
zip=$(ls "$build"/shar-*-win64.zip)
cp "$zip" "$scratch/first.zip"
sleep 1
touch "$build/shar.exe"
cmake --build "$build" --target zip > "$scratch/log" 2>&1 || { cat "$scratch/log" >&2; fail "no zip"; }
cmp "$zip" "$scratch/first.zip" || fail "two zips of one build differ"
listed=$(cd "$scratch" && mkdir out && cd out && cmake -E tar xf "$zip" && find . -type f | sort)
top=$(basename "$zip" .zip)
[ "$listed" = "./$top/LICENSE
./$top/README.md
./$top/shar.exe" ] || fail "the zip holds: $listed"
"$objdump" -h "$scratch/out/$top/shar.exe" > "$scratch/sections" || fail "objdump failed"
grep -q ' \.debug' "$scratch/sections" && fail "the zip's shar.exe carries debug information"
grep -q ' \.text' "$scratch/sections" || fail "the zip's shar.exe holds no code"
