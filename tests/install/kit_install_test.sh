#!/bin/sh
# Installs the build into a staging root (DESTDIR, prefix /usr) and checks the
# kit as a door author finds it: headers, both libraries (the shared one with
# its SONAME), pkg-config and CMake package files, the manual page and the
# example door. Then builds the installed example door outside the tree
# against the staging root, once through pkg-config (the static library) and
# once through find_package (the shared one), and runs each binary on a copy
# of the installed example BBS: a caller on standard input and output passes
# the more prompt, answers yes, and the answer is in ANSWERS.TXT.
# Usage: kit_install_test.sh BUILD-DIR CMAKE CXX [FLAGS]
#   FLAGS: compile and link flags the kit was built with (a sanitizer build's)
set -eu
build=$1
cmake=$2
cxx=$3
flags=${4:-}
stage=$(mktemp -d "${TMPDIR:-/tmp}/mirwaykit-install.XXXXXX")
keys=
cleanup() {
  [ -z "$keys" ] || exec 3>&-
  rm -rf "$stage"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$stage/root" "$cmake" --install "$build" --prefix /usr >/dev/null
root=$stage/root
usr=$root/usr
# The library directory of this build (lib, or lib/<multiarch> under a /usr build).
pc=$(cd "$usr" && ls -d lib/pkgconfig/mirwaykit.pc lib/*/pkgconfig/mirwaykit.pc 2>/dev/null | head -1)
[ -n "$pc" ] || fail "not installed: mirwaykit.pc"
libdir=$usr/${pc%/pkgconfig/mirwaykit.pc}
dev_doc=$usr/share/doc/libmirwaykit-dev
for f in include/mirwaykit/mirwaykit.h include/mirwaykit/door.h share/man/man3/mirwaykit.3.gz \
         share/doc/libmirwaykit0/copyright share/doc/libmirwaykit0/changelog.Debian.gz \
         share/doc/libmirwaykit-dev/copyright share/doc/libmirwaykit-dev/examples/doors/bulletin_door.cpp; do
  [ -f "$usr/$f" ] || fail "not installed: /usr/$f"
done
for f in libmirwaykit.a pkgconfig/mirwaykit-static.pc cmake/mirwaykit/mirwaykitConfig.cmake \
         cmake/mirwaykit/mirwaykitConfigVersion.cmake; do
  [ -f "$libdir/$f" ] || fail "not installed: ${libdir#"$root"}/$f"
done
gzip -t "$usr/share/man/man3/mirwaykit.3.gz" || fail "manual page is not gzip"
# Only what a door uses: the internal headers stay in the sources.
[ -z "$(find "$usr/include" -name '*.h' ! -path '*/include/mirwaykit/*')" ] ||
  fail "headers outside include/mirwaykit/: $(find "$usr/include" -name '*.h' ! -path '*/include/mirwaykit/*')"

# The shared library: a real file with its SONAME, the SONAME link, the link name.
so=$(readlink "$libdir/libmirwaykit.so.0") || fail "libmirwaykit.so.0 is not a link"
[ -f "$libdir/$so" ] || fail "libmirwaykit.so.0 points at $so, which is not there"
[ "$(readlink "$libdir/libmirwaykit.so")" = libmirwaykit.so.0 ] ||
  fail "libmirwaykit.so points at $(readlink "$libdir/libmirwaykit.so")"
soname=$(readelf -d "$libdir/$so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = libmirwaykit.so.0 ] || fail "SONAME is '$soname'"

# The pkg-config files name the staged headers and libraries through the sysroot.
export PKG_CONFIG_PATH="$libdir/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$root"
[ "$(pkg-config --modversion mirwaykit)" = "$(pkg-config --modversion mirwaykit-static)" ] ||
  fail "the two pkg-config files give other versions"
case " $(pkg-config --cflags mirwaykit) " in *" -I$usr/include "*) ;;
  *) fail "pkg-config --cflags mirwaykit: $(pkg-config --cflags mirwaykit)" ;; esac

# The example door, built out of the tree both ways.
cp -r "$dev_doc/examples/doors" "$stage/by_pkg_config"
cp -r "$dev_doc/examples/doors" "$stage/by_cmake"
make -s -C "$stage/by_pkg_config" STATIC=1 CXX="$cxx" CXXFLAGS="-O2 -Wall -Wextra -Werror $flags" \
  LDFLAGS="$flags" >"$stage/make.log" 2>&1 || fail "make against the kit: $(cat "$stage/make.log")"
"$cmake" -S "$stage/by_cmake" -B "$stage/by_cmake/build" -DCMAKE_PREFIX_PATH="$usr" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror $flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$stage/cmake.log" 2>&1 &&
  "$cmake" --build "$stage/by_cmake/build" >>"$stage/cmake.log" 2>&1 ||
  fail "find_package(mirwaykit): $(cat "$stage/cmake.log")"
static_door=$stage/by_pkg_config/bulletin_door
shared_door=$stage/by_cmake/build/bulletin_door
needs_kit() { readelf -d "$1" | grep -q 'NEEDED.*\[libmirwaykit\.so\.0\]'; }
needs_kit "$static_door" && fail "the pkg-config build (mirwaykit-static) needs the shared library"
needs_kit "$shared_door" || fail "the find_package build does not link the shared library"

# Each binary on a copy of the installed example BBS, its caller remote on
# standard input and output (a FIFO the test holds open, so the line stays up
# until the door is done). The caller's keys wait in the line: Enter for the
# more prompt, y for the question.
for door in "$static_door" "$shared_door"; do
  tree=$stage/bbs
  rm -rf "$tree"
  cp -r "$usr/share/doc/mirway22/examples/bbs" "$tree"
  chmod -R u+w "$tree"
  cp "$dev_doc/examples/doors/BULLETIN.TXT" "$tree/MIRWAY/"
  sed -i -e '1s/.*/COM1:\r/' -e '2s/.*/38400\r/' "$tree/TRIBBS/DOOR.SYS"
  rm -f "$stage/keys"
  mkfifo "$stage/keys"
  status=0
  (cd "$tree/MIRWAY" && exec timeout 60 "$door" --drive=C:"$tree" --fossil=stdio --raw \
     --console=none DOOR.CFG <"$stage/keys" >"$stage/caller" 2>"$stage/console") &
  pid=$!
  exec 3>"$stage/keys"
  keys=open
  printf '\ry' >&3
  wait "$pid" || status=$?
  exec 3>&-
  keys=
  [ "$status" -eq 0 ] || fail "$door exited $status: $(cat "$stage/console")"
  for text in "Welcome, Jo!" "<N>onstop or <ENTER> for more? " "Thank you for calling." \
              "Was the bulletin of use to you? [Y/N] Yes" "Thank you, Jo. Your answer is saved."; do
    grep -qF "$text" "$stage/caller" || fail "$door: the caller never saw '$text'"
  done
  [ "$(cat "$tree/MIRWAY/ANSWERS.TXT")" = "$(printf 'Jo Newcomer\tyes\r')" ] ||
    fail "$door: ANSWERS.TXT holds: $(od -c "$tree/MIRWAY/ANSWERS.TXT")"
done
echo "the example door, built against the installed kit both ways, ran to its end"
