#!/usr/bin/env bash
# Nodes on several hosts: one BBS tree on a GlusterFS volume that two FUSE mounts share, as
# two hosts would, and the door's multi-node cases run through both mounts at once. Then the
# same stale-read check on a volume with GlusterFS's default caching, reported only.
# Usage: cluster_test.sh MIRWAY22-BINARY   (as root, with /dev/fuse; otherwise it skips)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/gluster.sh"
. "$here/nodes.sh"

[ $# -eq 1 ] || { echo "usage: $0 MIRWAY22-BINARY" >&2; exit 2; }
why=$(gluster_skip_reason)
if [ -n "$why" ]; then
    echo "cluster test skipped: $why"
    exit 0
fi
[ -x "$1" ] || { echo "FAIL no program at $1" >&2; exit 1; }
binary=$(realpath "$1")
why=$(gluster_missing)
[ -z "$why" ] || { echo "FAIL cluster test cannot start: $why" >&2; exit 1; }

work=$(mktemp -d /tmp/mirway22-cluster.XXXXXX)
a=$work/a b=$work/b            # the coherent volume through "host" A and "host" B
plain_a=$work/plain-a plain_b=$work/plain-b  # the volume with default caching
children=()                    # doors and lock holders: ended before the mounts go
checks=0 failures=0
started_ms=$(gluster_ms)

ok() { checks=$((checks + 1)); echo "ok   $1"; }
not_ok() {
    checks=$((checks + 1)) failures=$((failures + 1))
    echo "FAIL $1"
    [ -z "${2:-}" ] || echo "     $2"
}

finish() {
    local status=$? pid t
    trap '' INT TERM
    t=$(gluster_ms)
    # Only a child not yet waited for: its pid cannot have gone to another process.
    for pid in "${children[@]}"; do
        [ "$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')" = $$ ] &&
            "$work/cluster_helper" stop "$pid" 5000
    done
    wait 2>/dev/null
    if [ -z "$GLUSTER_DIR" ]; then
        rm -rf "$work"
    elif ! gluster_down; then
        not_ok "tear-down left something behind (kept: $work)"
    fi
    echo "tear-down: $(($(gluster_ms) - t)) ms; whole run: $(($(gluster_ms) - started_ms)) ms"
    if [ "$status" -eq 0 ] && [ "$failures" -gt 0 ]; then status=1; fi
    if [ "$status" -eq 0 ]; then
        echo "cluster test: $checks checks passed"
    else
        echo "cluster test: $failures of $checks checks failed; exit status $status"
    fi
    exit "$status"
}
trap finish EXIT
trap 'echo "interrupted" >&2; exit 130' INT
trap 'exit 143' TERM

setup_failed() {
    echo "FAIL set-up: $1; the end of glusterd's log:" >&2
    tail -n 5 "$work/log/glusterd.log" >&2
    exit 1
}

t=$(gluster_ms)
gluster_up "$work" || setup_failed "glusterd"
gluster_volume bbs coherent || setup_failed "volume bbs"
gluster_volume plain default || setup_failed "volume plain"
for m in "bbs $a" "bbs $b" "plain $plain_a" "plain $plain_b"; do
    gluster_mount $m || setup_failed "mount ${m#* }"
done
setup_ms=$(($(gluster_ms) - t))
echo "set-up: $setup_ms ms (glusterd, two volumes, four mounts)"
helper=$work/cluster_helper

# Nodes 1-8 pass and 9-10 are locked, all at once; 11-13 take the lock cases.
bbs_tree "$a" 13
for n in 1 2 3 4 5 6 7 8 11 12 13; do bbs_caller "$a" "$n" pass; done
for n in 9 10; do bbs_caller "$a" "$n" locked; done
record() { echo "$(node_name "$1")/TRIBBS/NWORK/DOORS.TMP"; }  # node N's, under a mount
original=$(hex_of "$nodes_src/examples/bbs/TRIBBS/NWORK/DOORS.TMP")
mount_of() { (($1 % 2)) && echo "$a" || echo "$b"; }  # odd nodes through A, even through B
other_of() { (($1 % 2)) && echo "$b" || echo "$a"; }

# Every file but the passing nodes' records, through B: none of them may change.
others_sum() {
    (cd "$b" && find . -type f ! -path "./NODE0[1-8]/*/DOORS.TMP" -print0 | sort -z | xargs -0 md5sum)
}
before=$(others_sum)

# A locked caller is on the door's standard input and output: the lock page comes, the
# caller presses a key, and the door ends after its pause.
mkdir -p "$work/out"
t=$(gluster_ms)
declare -A pid_of=() status_of=() keys_of=() page_of=()
for n in 1 2 3 4 5 6 7 8 9 10; do
    mount=$(mount_of "$n")
    if ((n <= 8)); then
        door_start "$binary" "$mount" "$n" "$work/out/$n"
    else
        mkfifo "$work/out/$n.keys"
        exec {keys}<>"$work/out/$n.keys"
        exec {page}< <(cd "$mount/$(node_name "$n")/MIRWAY" &&
            exec timeout 120 "$binary" --drive=C:"$mount" --console=none --fossil=stdio --raw \
                DOOR.CFG <"$work/out/$n.keys" 2>&1)
        door_pid=$! keys_of[$n]=$keys page_of[$n]=$page
    fi
    pid_of[$n]=$door_pid
    children+=("$door_pid")
done
for n in 9 10; do
    # The page ends with its prompt and no line end; read -d cuts the stream at each ">".
    while IFS= read -r -d ">" -t 60 -u "${page_of[$n]}" chunk; do
        [[ $chunk == *"<Press A Key To Continue" ]] && { echo "lock page" >"$work/out/$n"; break; }
    done
    printf x >&"${keys_of[$n]}"
    cat <&"${page_of[$n]}" >>"$work/out/$n"
    exec {page_of[$n]}<&- {keys_of[$n]}>&-
done
for n in "${!pid_of[@]}"; do
    wait "${pid_of[$n]}"
    status_of[$n]=$?
done

wrong=()
for n in 1 2 3 4 5 6 7 8; do
    got=$(hex_of "$(other_of "$n")/$(record "$n")")
    [ "${status_of[$n]}" = 0 ] && [ "$got" = "$(passed_hex "$original")" ] ||
        wrong+=("node $n: status ${status_of[$n]}, record $got, output: $(head -c 300 "$work/out/$n")")
done
[ ${#wrong[@]} -eq 0 ] && ok "8 passing callers at once, 4 through each mount: status 0, each DOORS.TMP record exact" ||
    not_ok "passing callers through both mounts" "${wrong[*]}"
wrong=()
for n in 9 10; do
    got=$(hex_of "$(other_of "$n")/$(record "$n")")
    [ "${status_of[$n]}" = 0 ] && [ "$got" = "$original" ] &&
        [ "$(head -n 1 "$work/out/$n")" = "lock page" ] ||
        wrong+=("node $n: status ${status_of[$n]}, record $got, output: $(head -c 300 "$work/out/$n")")
done
[ ${#wrong[@]} -eq 0 ] && ok "a locked caller through each mount meanwhile: the lock page, status 0, its record untouched" ||
    not_ok "locked callers" "${wrong[*]}"
[ "$(others_sum)" = "$before" ] && ok "no other file of the tree changed" ||
    not_ok "files of the tree changed" "$(diff <(echo "$before") <(others_sum) | head -5)"

callers_ms=$(($(gluster_ms) - t))

# A record held by another opener through one mount while a door through the other
# waits for it. Columns: node | holder's mount | door's mount | file under the tree |
# locked bytes (offset length) | bytes the holder writes there (at, hex) | its end.
t=$(gluster_ms)
new_record=$(for i in $(seq 0 41); do printf '%02x' $((i < 32 ? 0x80 + i : 0xff)); done)
lock_cases=(
    "11|$a|$b|TRIBBS/SYSDAT1.DAT|0 4096||released"
    "12|$b|$a|$(record 12)|0 42|0 $new_record|released"
    "13|$a|$b|$(record 13)|0 42|0 ${new_record:0:42}|killed"
)
for row in "${lock_cases[@]}"; do
    IFS='|' read -r n holder_mount door_mount file range write end <<<"$row"
    what="node $n, $(basename "$file") locked through ${holder_mount##*/}, door through ${door_mount##*/}, holder $end"
    what=${what//through a/through A}
    what=${what//through b/through B}
    base=$original
    if [ -n "$write" ]; then
        at=${write% *} bytes=${write#* }
        base=${original:0:$((2 * at))}$bytes${original:$((2 * at + ${#bytes}))}
    fi
    # shellcheck disable=SC2086  # range and write are words for the helper
    coproc HOLD { exec "$helper" hold "$holder_mount/$file" $range $write 2>&1; }
    holder=$HOLD_PID
    children+=("$holder")
    IFS= read -r -t 30 -u "${HOLD[0]}" line
    [ "${line:-}" = held ] || { not_ok "$what" "the holder did not get its lock: ${line:-nothing}"; continue; }
    # The door's DOS calls, traced: a second lock call on the file with no unlock between
    # means the first was refused and the door is waiting.
    exec {trace}< <(cd "$door_mount/$(node_name "$n")/MIRWAY" &&
        exec timeout 120 "$binary" --drive=C:"$door_mount" --console=none --trace=int,files \
            DOOR.CFG 2>&1 >/dev/null </dev/null)
    door=$!
    children+=("$door")
    name=$(basename "$file") opened=no tries=0
    while IFS= read -r -t 60 -u "$trace" line; do
        [[ $line == *"/$name fd "* ]] && opened=yes tries=0
        [ "$opened" = yes ] || continue
        [[ $line == *"int 21h ax=5C01h"* ]] && break
        [[ $line == *"int 21h ax=5C00h"* ]] && tries=$((tries + 1))
        ((tries >= 2)) && break
    done
    if ((tries >= 2)) && kill -0 "$door" 2>/dev/null &&
        [ "$(hex_of "$holder_mount/$(record "$n")")" = "$base" ]; then
        ok "$what: the door waits and has written nothing"
    else
        not_ok "$what: the door did not wait for the lock" "lock calls seen: $tries"
    fi
    if [ "$end" = killed ]; then kill -KILL "$holder"; else echo >&"${HOLD[1]}"; fi
    wait "$holder" 2>/dev/null
    cat <&"$trace" >/dev/null
    exec {trace}<&-
    wait "$door"
    status=$?
    got=$(hex_of "$holder_mount/$(record "$n")")
    [ "$status" = 0 ] && [ "$got" = "$(passed_hex "$base")" ] &&
        ok "$what: then the door gets the record, status 0, its record exact" ||
        not_ok "$what: after the holder's end" "status $status, record $got, want $(passed_hex "$base")"
done

locks_ms=$(($(gluster_ms) - t))

# Written under a lock through one mount, read under a lock through the other.
t=$(gluster_ms)
stale_rounds=1000
stale_check() {  # stale_check MOUNT-A MOUNT-B: "stale N of ROUNDS"
    head -c 4096 /dev/zero >"$1/STALE.DAT"
    "$helper" stale "$1/STALE.DAT" "$2/STALE.DAT" "$stale_rounds"
}
seen=$(stale_check "$a" "$b")
[ "$seen" = "stale 0 of $stale_rounds" ] &&
    ok "written through A under a lock, read through B under a lock: $seen" ||
    not_ok "stale reads with the caches off" "$seen"
seen=$(stale_check "$plain_a" "$plain_b")
echo "note the same on a volume with GlusterFS's default caching (README: Nodes on several hosts): $seen"
echo "times: set-up $setup_ms ms, callers $callers_ms ms, lock cases $locks_ms ms, stale checks $(($(gluster_ms) - t)) ms"
