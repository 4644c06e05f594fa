#!/bin/sh
# kernel_symbols_test.sh NM SET OBJECT...: the object of kernel set SET, built with that set's
# target flags, among the OBJECTs, defines nothing that another object could take in its
# stead. Every symbol it gives the linker is its own, inside kernels_SET, and none is weak or
# unique, as an inline function or a template made there would be: the linker could keep
# that copy, the set's instructions and all, for the whole program, which then fails on a
# CPU without them.
set -eu
nm=$1
set_name=$2
shift 2
space=kernels_$set_name
object=""
for file in "$@"; do
  case $file in *"/$space.cc.o" | *"/$space.cc.obj") object=$file ;; esac
done
[ -n "$object" ] || { echo "kernel symbols test: no object of $space among the build's" >&2; exit 1; }
symbols=$("$nm" -C --defined-only -g "$object")
[ -n "$symbols" ] || { echo "kernel symbols test: $object defines nothing" >&2; exit 1; }
# Each line: address, type, name. AddressSanitizer gives each global that an object defines an
# indicator named after its mangled name, which is the set's own too.
strays=$(echo "$symbols" | awk -v space="$space" '
  $2 ~ /^[WVvwu]$/ || (index($3, space "::") != 1 &&
                       index($3, "__odr_asan._ZN" length(space) space) != 1)')
[ -z "$strays" ] || { printf 'kernel symbols test: %s may be taken for the whole program:\n%s\n' \
  "$object" "$strays" >&2; exit 1; }
