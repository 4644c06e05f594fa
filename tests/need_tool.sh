# Sourced by the test scripts, with `label` set to the test's name: fail MESSAGE fails the test
# with the message; need TOOL skips the test (status 77) where TOOL is not on PATH, or fails it
# where SHAR_REQUIRE_TOOLS asks for every tool, as CI does.
fail() {
  echo "$label: $*" >&2
  exit 1
}

need() {
  command -v "$1" > /dev/null 2>&1 && return 0
  case ${SHAR_REQUIRE_TOOLS:-0} in
    0 | '') echo "$label: $1 is not installed"; exit 77 ;;
  esac
  fail "$1 is not installed, and SHAR_REQUIRE_TOOLS asks for every tool"
}
