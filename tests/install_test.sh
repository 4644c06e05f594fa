#!/bin/sh
# install_test.sh tree BUILD: installs the build into a scratch prefix and checks that it holds
# the program, its manual, its documents and its completion.
# install_test.sh package BUILD SOURCE: checks that the Debian package carries exactly these
# files with its metadata, that it is made the same twice, and the same from a build of
# another type, and that lintian finds nothing to say.
# A tool that is missing skips the test (status 77), or fails it where SHAR_REQUIRE_TOOLS asks
# for every tool.
set -eu
what=$1
build=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/shar-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
label="install test"
. "$(dirname "$0")/need_tool.sh"
expected='./bin/shar
./share/bash-completion/completions/shar
./share/doc/shar/changelog.gz
./share/doc/shar/copyright
./share/man/man1/shar.1.gz'
# The package holds these too: the completion where bash-completion reads it at start, and
# what lintian is told of it.
packaged='./etc/bash_completion.d/shar
./usr/bin/shar
./usr/share/bash-completion/completions/shar
./usr/share/doc/shar/changelog.gz
./usr/share/doc/shar/copyright
./usr/share/lintian/overrides/shar
./usr/share/man/man1/shar.1.gz'

case $what in
  tree)
    need man
    need readelf
    cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
    installed=$(cd "$scratch/prefix" && find . -type f | sort)
    [ "$installed" = "$expected" ] || fail "installed files: $installed"
    status=0
    "$scratch/prefix/bin/shar" > /dev/null || status=$?
    [ "$status" = 1 ] || fail "the installed program gave status $status for no arguments"
    readelf -S "$scratch/prefix/bin/shar" | grep -q '\.comment' && fail "the program keeps .comment"
    rendered=$(MANWIDTH=80 man -l "$scratch/prefix/share/man/man1/shar.1.gz" 2> /dev/null) ||
      fail "man -l failed"
    echo "$rendered" | grep -q 'Member: NOTES.TXT' || fail "the manual lacks its examples"
    ;;
  package)
    need dpkg-shlibdeps
    need dpkg-deb
    need lintian
    for n in 1 2; do
      (cd "$build" && cpack -G DEB -B "$scratch/package$n" > "$scratch/cpack.log" 2>&1) ||
        { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
      touch "$build/shar"
    done
    deb=$(ls "$scratch"/package1/shar_*.deb)
    cmp "$deb" "$scratch"/package2/shar_*.deb || fail "two packages of one build differ"
    # Whatever the build it is made from was: the package is the Release build, made in a
    # tree of its own.
    cmake -S "$3" -B "$scratch/other" -DCMAKE_BUILD_TYPE=Debug -DSHAR_TESTS=OFF > "$scratch/cpack.log" 2>&1 &&
      (cd "$scratch/other" && cpack -G DEB -B "$scratch/package3" >> "$scratch/cpack.log" 2>&1) ||
      { cat "$scratch/cpack.log" >&2; fail "cpack failed in a Debug build"; }
    cmp "$deb" "$scratch"/package3/shar_*.deb || fail "the package of a Debug build differs"
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
    [ "$files" = "$packaged" ] || fail "package files: $files"
    [ "$(dpkg-deb -I "$deb" conffiles)" = /etc/bash_completion.d/shar ] || fail "conffiles"
    [ "$(dpkg-deb -f "$deb" Package)" = shar ] || fail "package name"
    dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "package dependencies"
    dpkg-deb -f "$deb" Description | grep -q 'shell archive' || fail "package description"
    # lintian's scratch files go into the test's own, which is removed. As root lintian says
    # so first; that is no finding.
    findings=$(TMPDIR="$scratch" lintian --pedantic "$deb" 2>&1 |
      grep -v 'running with root privileges') || true
    [ -z "$findings" ] || fail "lintian: $findings"
    ;;
  *) fail "usage: install_test.sh tree|package BUILD" ;;
esac
