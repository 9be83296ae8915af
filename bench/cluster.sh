#!/usr/bin/env bash
# 64 passing callers started at once on one BBS tree through two GlusterFS mounts (32 through
# each), against the same 64 on a local directory in the same run: the wall time from the
# first start to the last end, the median of three runs of each taken in turn, as a summary
# row like the bench programs' (summary.h).
# Usage: bench/cluster.sh MIRWAY22-BINARY   (as root, with /dev/fuse; otherwise the row says why not)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/cluster/gluster.sh"
. "$here/../tests/cluster/nodes.sh"

figure="64 passes at once, 2 GlusterFS mounts (anchor: local dir)"
goal="ratio <= 2.0"
row_instead() {  # row_instead WHY: the row, saying why there is no figure
    printf 'summary | %-44s | %s\n' "$figure" "$1"
}
[ $# -eq 1 ] && [ -x "$1" ] || { echo "usage: $0 MIRWAY22-BINARY" >&2; exit 2; }
binary=$(realpath "$1")
why=$(gluster_skip_reason)
[ -z "$why" ] && why=$(gluster_missing)
if [ -n "$why" ]; then
    row_instead "skipped: $why"
    exit 0
fi

work=$(mktemp -d /tmp/mirway22-bench-cluster.XXXXXX)
finish() {
    local status=$?
    trap '' INT TERM
    local t=$(gluster_ms)
    wait 2>/dev/null  # every door ends within its 120 s bound
    if [ -n "$GLUSTER_DIR" ]; then gluster_down || status=1; else rm -rf "$work"; fi
    echo "tear-down: $(($(gluster_ms) - t)) ms"
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

nodes=64
# passes_ms ROOT MOUNT-1 MOUNT-2: nodes 1..64 of the tree under ROOT, odd ones through MOUNT-1 and
# even ones through MOUNT-2, started at once; the ms until the last ended. Every door must end
# with status 0 and its record passed exactly, or there is no figure.
passes_ms() {
    local root=$1 m1=$2 m2=$3 n pids=() t bad=0 want
    bbs_tree "$root" "$nodes"
    for ((n = 1; n <= nodes; ++n)); do bbs_caller "$root" "$n" pass; done
    want=$(passed_hex "$(hex_of "$nodes_src/examples/bbs/TRIBBS/NWORK/DOORS.TMP")")
    mkdir -p "$work/out"
    t=$(gluster_ms)
    for ((n = 1; n <= nodes; ++n)); do
        door_start "$binary" "$( ((n % 2)) && echo "$m1" || echo "$m2")" "$n" "$work/out/$n"
        pids+=("$door_pid")
    done
    for n in "${pids[@]}"; do wait "$n" || bad=$((bad + 1)); done
    t=$(($(gluster_ms) - t))
    for ((n = 1; n <= nodes; ++n)); do
        [ "$(hex_of "$root/$(node_name "$n")/TRIBBS/NWORK/DOORS.TMP")" = "$want" ] || bad=$((bad + 1))
    done
    if [ "$bad" -gt 0 ]; then
        echo "$bad of $nodes doors under $root did not end right" >&2
        return 1
    fi
    echo "$t"
}

t=$(gluster_ms)
gluster_up "$work" && gluster_volume bbs coherent && gluster_mount bbs "$work/a" &&
    gluster_mount bbs "$work/b" || { row_instead "failed: GlusterFS did not start"; exit 1; }
echo "set-up: $(($(gluster_ms) - t)) ms"
# A refused lock is retried a second later, so single runs come in whole seconds.
local_runs=() cluster_runs=()
for run in 1 2 3; do
    local_runs+=("$(passes_ms "$work/local$run" "$work/local$run" "$work/local$run")") &&
        cluster_runs+=("$(passes_ms "$work/a/bbs$run" "$work/a/bbs$run" "$work/b/bbs$run")") ||
        { row_instead "failed: doors did not end right"; exit 1; }
done
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
local_ms=$(median "${local_runs[@]}") cluster_ms=$(median "${cluster_runs[@]}")
echo "$nodes passes at once, ms: local directory ${local_runs[*]}, two GlusterFS mounts ${cluster_runs[*]}"
ratio=$(awk -v v="$cluster_ms" -v a="$local_ms" 'BEGIN { printf "%.3f", a ? v / a : 0 }')
printf 'summary | %-44s | value %10.2f %-5s | anchor %10.2f %-5s | ratio %7s | goal %s\n' \
    "$figure" "$cluster_ms" ms "$local_ms" ms "$ratio" "$goal"
