#!/bin/sh
# Installs the build into a staging root as a package would (DESTDIR, prefix /usr),
# checks where the files went (the service's units naming the installed program,
# under this prefix and another), and runs the installed program on the installed
# example BBS with an exempt caller.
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
[ -e "$doc/examples/systemd" ] && fail "the units are installed among the examples too"
gzip -t "$root/usr/share/man/man1/mirway22.1.gz" || fail "manual page is not gzip"

# The service: units where units go, naming the installed program and node script.
units=$root/usr/lib/systemd/system
[ -f "$units/mirway22.socket" ] || fail "not installed: /usr/lib/systemd/system/mirway22.socket"
[ -x "$root/usr/lib/mirway22/mirway22-node" ] || fail "not installed executable: /usr/lib/mirway22/mirway22-node"
exec_start() { sed -n 's/^ExecStart=//p' "$1/mirway22@.service" | cut -d' ' -f1,3; }
[ "$(exec_start "$units")" = "/usr/lib/mirway22/mirway22-node /usr/bin/mirway22" ] ||
  fail "mirway22@.service runs: $(exec_start "$units")"
# Another prefix: the same layout below it.
DESTDIR="$stage/opt" "$cmake" --install "$build" --prefix /opt/m22 >/dev/null
[ "$(exec_start "$stage/opt/opt/m22/lib/systemd/system")" = \
  "/opt/m22/lib/mirway22/mirway22-node /opt/m22/bin/mirway22" ] ||
  fail "under /opt/m22, mirway22@.service runs: $(exec_start "$stage/opt/opt/m22/lib/systemd/system")"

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
