#!/bin/sh
# Installs the build into a staging root as a package would (DESTDIR, prefix /usr)
# and runs the installed program on the installed example BBS with an exempt caller.
# Usage: install_test.sh BUILD-DIR [CMAKE]
set -eu
build=$1
cmake=${2:-cmake}
stage=$(mktemp -d "${TMPDIR:-/tmp}/mirway22-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$stage/root" "$cmake" --install "$build" --prefix /usr >/dev/null
root=$stage/root
bin=$root/usr/bin/mirway22
doc=$root/usr/share/doc/mirway22
for f in "$bin" "$root/usr/share/man/man1/mirway22.1.gz" "$doc/copyright" \
         "$doc/changelog.Debian.gz" "$doc/examples/bbs/MIRWAY/DOOR.CFG" "$doc/examples/art/LOCK.ANS"; do
  [ -f "$f" ] || fail "not installed: ${f#"$root"}"
done
[ -e "$doc/examples/.gitattributes" ] && fail "the sources' .gitattributes is installed"
gzip -t "$root/usr/share/man/man1/mirway22.1.gz" || fail "manual page is not gzip"

version=$("$bin" --version) || fail "--version exited $?"
case $version in "mirway22 2.2"*) ;; *) fail "--version printed: $version" ;; esac

# The installed example BBS, its caller changed to one on names.dat: a pass.
tree=$stage/bbs
cp -r "$doc/examples/bbs" "$tree"
chmod -R u+w "$tree"
records=$tree/TRIBBS/NWORK/DOORS.TMP
cp "$records" "$stage/DOORS.TMP.before"
sed -i '10s/.*/Visiting Friend\r/' "$tree/TRIBBS/DOOR.SYS"
status=0
# A door that wrongly locks would wait minutes for a key: status 124 after 30 s.
(cd "$tree/MIRWAY" && timeout 30 "$bin" --drive=C:"$tree" --console=none DOOR.CFG) \
  >"$stage/out" 2>&1 </dev/null || status=$?
[ "$status" -eq 0 ] || fail "the installed door exited $status: $(cat "$stage/out")"
cmp -s "$records" "$stage/DOORS.TMP.before" && fail "a pass left NWORK/DOORS.TMP unchanged"
# Return code 5 at record offset 8.
[ "$(od -An -tu1 -j8 -N1 "$records" | tr -d ' ')" = 5 ] || fail "DOORS.TMP return code is not 5"
echo "installed program passed the example caller"
