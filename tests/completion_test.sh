#!/bin/bash
# completion_test.sh file COMPLETION: sources the bash completion and checks what it offers:
# "-u" as the first word, archives (*.shr in any case, and directories to go into) after "-u",
# files otherwise.
# completion_test.sh login BUILD README: starts a login interactive bash with the system's
# bash-completion, as a user's terminal does, and checks what `shar -u` completes to there:
# with the Debian package's file where bash-completion reads it at start, and with the
# program installed under ~/.local and the README's line in ~/.bash_completion. A tool that is
# missing skips the test (status 77), or fails it where SHAR_REQUIRE_TOOLS asks for every tool.
set -eu
what=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/shar-completion-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
label="completion test"
. "$(dirname "$0")/need_tool.sh"
mkdir "$scratch/files"
cd "$scratch/files"
touch a.shr B.SHR c.Shr notes.txt
mkdir sub
status=0

# What the completion function of shar gives for the words given, sorted, on one line.
complete_words() {  # word...
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$(complete -p shar | sed 's/.*-F \([^ ]*\).*/\1/')" || true  # compopt fails outside one
  if [ "${#COMPREPLY[@]}" -gt 0 ]; then
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
  fi
}

expect() {  # expected-words word...
  local expected=$1 got
  shift
  got=$(complete_words "$@")
  if [ "$got" != "$expected" ]; then
    echo "completion of '$*': got '$got', wanted '$expected'" >&2
    status=1
  fi
}

# A login interactive bash for a user whose home is HOME, with the environment given, in the
# files' directory: what `shar -u` then completes to, and by which function.
at_login() {  # home [name=value...]
  local home=$1
  shift
  # shellcheck disable=SC2016
  printf '%s\n' "cd '$scratch/files'" "$(declare -f complete_words)" \
    'echo "with: $(complete -p shar)"' 'echo "words: $(complete_words shar -u "")"' |
    env -i HOME="$home" PATH="$PATH" TERM=dumb "$@" bash --login -i 2> /dev/null | grep '^with: \|^words: '
}

case $what in
  file)
    # shellcheck source=/dev/null
    source "$2"
    expect '-u ' shar -
    expect 'B.SHR a.shr c.Shr notes.txt sub ' shar ''
    expect 'B.SHR a.shr c.Shr sub ' shar -u ''
    expect 'B.SHR a.shr c.Shr sub ' shar -U ''
    expect 'a.shr ' shar -u a
    expect '' shar -u n
    expect 'notes.txt ' shar notes.txt n
    expect 'B.SHR a.shr c.Shr notes.txt sub ' shar notes.txt ''
    [ "$(complete -p shar)" = "complete -F _shar shar" ] || { echo "not registered" >&2; status=1; }
    ;;
  login)
    build=$2
    readme=$3
    [ -r /usr/share/bash-completion/bash_completion ] || need bash-completion
    need dpkg-deb
    wanted='with: complete -F _shar shar
words: B.SHR a.shr c.Shr sub '
    mkdir "$scratch/home"
    # bash-completion alone gives shar a completion of its own list's, which is not this one.
    alone=$(at_login "$scratch/home" BASH_COMPLETION_COMPAT_DIR="$scratch/none")
    [ "$alone" != "$wanted" ] || fail "bash-completion alone gives what the file gives"
    # The package's file, where bash-completion reads it at start.
    (cd "$build" && cpack -G DEB -B "$scratch/package" > "$scratch/cpack.log" 2>&1) ||
      { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
    dpkg-deb -x "$scratch"/package/shar_*.deb "$scratch/root"
    got=$(at_login "$scratch/home" BASH_COMPLETION_COMPAT_DIR="$scratch/root/etc/bash_completion.d")
    [ "$got" = "$wanted" ] || { echo "with the package: $got" >&2; status=1; }
    # Installed under ~/.local, with the README's line in ~/.bash_completion.
    cmake --install "$build" --prefix "$scratch/home/.local" > /dev/null
    line=$(grep -F '>> ~/.bash_completion' "$readme" | sed 's/^ *//')
    [ -n "$line" ] || fail "the README gives no line for ~/.bash_completion"
    HOME="$scratch/home" sh -c "$line"
    got=$(at_login "$scratch/home" BASH_COMPLETION_COMPAT_DIR="$scratch/none")
    [ "$got" = "$wanted" ] || { echo "under ~/.local: $got" >&2; status=1; }
    ;;
  *) fail "usage: completion_test.sh file COMPLETION | login BUILD README" ;;
esac
exit $status
