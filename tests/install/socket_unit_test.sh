#!/usr/bin/env bash
# Installs the build into a staging root (DESTDIR, prefix /usr) and runs the
# installed mirway22@.service's ExecStart line as its socket would start it, under
# systemd-socket-activate --inetd --accept, for a telnet client on a loopback port.
# The caller sees the lock page, a key ends the door with status 0, and the
# connection's node copy is gone.
# Usage: socket_unit_test.sh BUILD-DIR [CMAKE]; exit 77 when a tool is missing.
set -eu
build=$1
cmake=${2:-cmake}
activate=/usr/bin/systemd-socket-activate
for tool in "$activate" telnet; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
stage=$(mktemp -d "${TMPDIR:-/tmp}/mirway22-unit.XXXXXX")
activator=
cleanup() {
  [ -z "$activator" ] || kill "$activator" 2>/dev/null || true
  rm -rf "$stage"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -z "${log:-}" ] || printf 'activation log:\n%s' "$log" >&2; exit 1; }

DESTDIR="$stage/root" "$cmake" --install "$build" --prefix /usr >/dev/null
root=$stage/root
unit=$root/usr/lib/systemd/system/mirway22@.service
[ -f "$unit" ] || fail "not installed: /usr/lib/systemd/system/mirway22@.service"

# The unit's command, its installed files taken from the staging root and its
# node template from a copy of the installed example BBS.
template=$stage/node
cp -r "$root/usr/share/doc/mirway22/examples/bbs" "$template"
chmod -R u+w "$template"
mkdir "$stage/tmp"
read -r -a words <<<"$(sed -n 's/^ExecStart=//p' "$unit")"
argv=()
for w in "${words[@]}"; do
  case $w in
    /srv/mirway22/node) argv+=("$template") ;;
    /*) [ -f "$root$w" ] || fail "ExecStart names $w, which is not installed"
        argv+=("$root$w") ;;
    *) argv+=("$w") ;;
  esac
done

# A free port: the service manager says it listens, or that the port is taken.
log=
for try in 1 2 3 4 5 6 7 8; do
  port=$((20000 + $(od -An -N2 -tu2 /dev/urandom) % 10000))
  exec 5< <(exec "$activate" --inetd --accept --listen="127.0.0.1:$port" \
              -E TMPDIR="$stage/tmp" "${argv[@]}" 2>&1)
  activator=$!
  IFS= read -r -t 10 line <&5 || line=
  case $line in "Listening on 127.0.0.1:$port"*) break ;; esac
  exec 5<&-
  wait "$activator" 2>/dev/null || true
  activator=
  log+="$line"$'\n'
done
[ -n "$activator" ] || fail "no port to listen on"
log="$line"$'\n'

coproc TELNET { exec telnet 127.0.0.1 "$port" 2>&1; }
exec 3<&"${TELNET[0]}" 4>&"${TELNET[1]}"
# The page ends in its key prompt, with no line feed after it.
page=
while IFS= read -r -d '>' -t 20 chunk <&3; do
  page+="$chunk>"
  case $chunk in *"<Press A Key To Continue") break ;; esac
done
case $page in *"a FiLe MeNu TiMe LoCK DooR"*"<Press A Key To Continue>"*) ;;
  *) fail "the caller saw no lock page: $page" ;; esac

printf x >&4
rest=
while IFS= read -r -t 20 line <&3; do rest+="$line"$'\n'; done
case $rest in *"Connection closed by foreign host."*) ;;
  *) fail "the door's end did not close the connection: $rest" ;; esac

status=
while IFS= read -r -t 20 line <&5; do
  log+="$line"$'\n'
  case $line in *" died with code "*) status=${line##* }; break ;; esac
done
[ "$status" = 0 ] || fail "the door run ended with code '$status'"
[ -z "$(ls -A "$stage/tmp")" ] || fail "the node copy is left: $(ls -A "$stage/tmp")"
echo "installed service unit served a telnet caller the lock page"
