#!/bin/sh
# Installs the build into a scratch prefix and checks that it holds the program and its
# manual, that the manual renders without a warning, and that the Debian package carries the
# same two files with its metadata.
set -eu
build=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/shar-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
[ -x "$scratch/prefix/bin/shar" ] || fail "no bin/shar"
manual=$scratch/prefix/share/man/man1/shar.1
[ -f "$manual" ] || fail "no share/man/man1/shar.1"
status=0
"$scratch/prefix/bin/shar" > /dev/null || status=$?
[ "$status" = 1 ] || fail "the installed program gave status $status for no arguments"

warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
if command -v mandoc > /dev/null 2>&1; then
  lint=$(mandoc -Tlint "$manual" 2>&1) || fail "mandoc: $lint"
fi
rendered=$(MANWIDTH=80 man -l "$manual" 2> /dev/null) || fail "man -l failed"
echo "$rendered" | grep -q 'Member: NOTES.TXT' || fail "the manual lacks its examples"

if command -v cpack > /dev/null 2>&1 && command -v dpkg-shlibdeps > /dev/null 2>&1; then
  (cd "$build" && cpack -G DEB -B "$scratch/package" > "$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
  deb=$(ls "$scratch"/package/shar_*.deb)
  contents=$(dpkg-deb -c "$deb")
  echo "$contents" | grep -q ' \./usr/bin/shar$' || fail "the package lacks usr/bin/shar"
  echo "$contents" | grep -q ' \./usr/share/man/man1/shar\.1' || fail "the package lacks the manual"
  [ "$(dpkg-deb -f "$deb" Package)" = shar ] || fail "package name"
  dpkg-deb -f "$deb" Version | grep -q '^1\.' || fail "package version"
  dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "package dependencies"
  dpkg-deb -f "$deb" Description | grep -q 'shell archive' || fail "package description"
fi
