#!/bin/sh
# avx2_symbols_test.sh NM OBJECT...: the object that is built with the AVX2 target flags, among
# the OBJECTs, defines nothing that another object could take in its stead. Every symbol it
# gives the linker is its own, inside kernels_avx2, and none is weak or unique, as an inline
# function or a template made there would be: the linker could keep that copy, AVX2
# instructions and all, for the whole program, which then fails on a CPU without them. A build
# without an AVX2 object skips the test (status 77).
set -eu
nm=$1
shift
object=""
for file in "$@"; do
  case $file in *kernels_avx2.cc.o | *kernels_avx2.cc.obj) object=$file ;; esac
done
[ -n "$object" ] || { echo "avx2 symbols test: this build has no AVX2 kernels"; exit 77; }
symbols=$("$nm" -C --defined-only -g "$object")
[ -n "$symbols" ] || { echo "avx2 symbols test: $object defines nothing" >&2; exit 1; }
# Each line: address, type, name. AddressSanitizer gives each global that an object defines an
# indicator named after it, which is the set's own too.
strays=$(echo "$symbols" |
  awk '$2 ~ /^[WVvwu]$/ || ($3 !~ /^kernels_avx2::/ && $3 !~ /^__odr_asan\._ZN12kernels_avx2/)')
[ -z "$strays" ] || { printf 'avx2 symbols test: %s may be taken for the whole program:\n%s\n' \
  "$object" "$strays" >&2; exit 1; }
