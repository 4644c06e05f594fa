#!/bin/bash
# Sources the bash completion and checks what it offers: "-u" as the first word, archives
# (*.shr in any case, and directories to go into) after "-u", files otherwise.
set -eu
completion=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/shar-completion-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
touch a.shr B.SHR c.Shr notes.txt
mkdir sub
# shellcheck source=/dev/null
source "$completion"
status=0

expect() {  # expected-words word...
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _shar || true  # compopt fails outside a real completion
  local got=''
  if [ "${#COMPREPLY[@]}" -gt 0 ]; then
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  fi
  if [ "$got" != "$expected" ]; then
    echo "completion of '${COMP_WORDS[*]}': got '$got', wanted '$expected'" >&2
    status=1
  fi
}

expect '-u ' shar -
expect 'B.SHR a.shr c.Shr notes.txt sub ' shar ''
expect 'B.SHR a.shr c.Shr sub ' shar -u ''
expect 'B.SHR a.shr c.Shr sub ' shar -U ''
expect 'a.shr ' shar -u a
expect '' shar -u n
expect 'notes.txt ' shar notes.txt n
expect 'B.SHR a.shr c.Shr notes.txt sub ' shar notes.txt ''
[ "$(complete -p shar)" = "complete -F _shar shar" ] || { echo "not registered" >&2; status=1; }
exit $status
