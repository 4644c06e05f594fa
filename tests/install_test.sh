#!/bin/sh
# Installs the build into a scratch prefix and checks that it holds the program, its manual,
# its documents and its completion; then that the Debian package carries exactly these files
# with its metadata, and that lintian finds nothing to say about it.
set -eu
build=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/shar-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }
# A tool that is not there fails the test when SHAR_REQUIRE_TOOLS asks for every tool, as CI
# does; otherwise the test says what it leaves out.
at_hand() {
  command -v "$1" > /dev/null 2>&1 && return 0
  case ${SHAR_REQUIRE_TOOLS:-0} in 0 | '') echo "install test: $1 is not installed; $2 is skipped"; return 1 ;; esac
  fail "$1 is not installed, and SHAR_REQUIRE_TOOLS asks for every tool"
}

cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
installed=$(cd "$scratch/prefix" && find . -type f | sort)
expected='./bin/shar
./share/bash-completion/completions/shar
./share/doc/shar/changelog.gz
./share/doc/shar/copyright
./share/man/man1/shar.1.gz'
[ "$installed" = "$expected" ] || fail "installed files: $installed"
status=0
"$scratch/prefix/bin/shar" > /dev/null || status=$?
[ "$status" = 1 ] || fail "the installed program gave status $status for no arguments"
readelf -S "$scratch/prefix/bin/shar" | grep -q '\.comment' && fail "the program keeps .comment"
rendered=$(MANWIDTH=80 man -l "$scratch/prefix/share/man/man1/shar.1.gz" 2> /dev/null) ||
  fail "man -l failed"
echo "$rendered" | grep -q 'Member: NOTES.TXT' || fail "the manual lacks its examples"

if at_hand cpack "the package check" && at_hand dpkg-shlibdeps "the package check"; then
  (cd "$build" && cpack -G DEB -B "$scratch/package" > "$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
  deb=$(ls "$scratch"/package/shar_*.deb)
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
  [ "$files" = "$(echo "$expected" | sed 's|^\./|./usr/|')" ] || fail "package files: $files"
  [ "$(dpkg-deb -f "$deb" Package)" = shar ] || fail "package name"
  dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "package dependencies"
  dpkg-deb -f "$deb" Description | grep -q 'shell archive' || fail "package description"
  if at_hand lintian "the lintian check"; then
    # As root lintian says so first; that is no finding.
    findings=$(lintian --pedantic "$deb" 2>&1 | grep -v 'running with root privileges') || true
    [ -z "$findings" ] || fail "lintian: $findings"
  fi
fi
