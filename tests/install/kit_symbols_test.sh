#!/bin/sh
# The kit's libraries, static and shared, define for a door exactly the calls
# and the record that include/mirwaykit/ declares (kit_symbols.txt, demangled):
# no internal name a door's own could meet, no public call missing.
# Usage: kit_symbols_test.sh BUILD-DIR
set -eu
kit=$1/kit
here=$(dirname "$0")
fail=0
# Global definitions, weak ones aside (the C++ library's inline templates),
# and those a sanitizer build adds for its own checks.
defined() {
  awk '$2 !~ /^[WVuvw]$/ && NF >= 3 { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' |
    grep -v -e '^__odr_asan' -e '^__asan' -e '^__ubsan' -e '^__sanitizer' | sort -u
}
for lib in libmirwaykit.a libmirwaykit.so; do
  case $lib in
    *.a) nm -C --defined-only -g "$kit/$lib" ;;
    *) nm -DC --defined-only "$kit/$lib" ;;
  esac | defined >"$kit/$lib.symbols"
  if ! diff -u "$here/kit_symbols.txt" "$kit/$lib.symbols"; then
    echo "FAIL: $lib defines other global names than kit_symbols.txt (- missing, + extra)" >&2
    fail=1
  fi
done
[ "$fail" -eq 0 ] && echo "both libraries define exactly the public names"
exit "$fail"
