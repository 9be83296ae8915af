# Sourced by the cluster test and bench (bash). A GlusterFS server of their own on loopback,
# its state, run and log directories under one temporary directory, volumes of one brick,
# and FUSE mounts of them; gluster_down takes all of it away again, whatever state the
# run is in. Needs root, /dev/fuse and the glusterfs-server and glusterfs-client packages.

gluster_src=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
gluster_addr=127.0.0.2  # glusterd refuses a brick on localhost or 127.0.0.1
gluster_port=24007      # glusterd's management port cannot be moved

# Client caching that lets a reader through one mount see old bytes, even under a lock.
gluster_coherent_options=(performance.quick-read performance.stat-prefetch
                          performance.open-behind performance.write-behind performance.io-cache
                          performance.read-ahead performance.readdir-ahead)

GLUSTER_DIR=""
gluster_pids=()        # glusterd, then each brick and client: all stopped by pid
gluster_mounts=()
gluster_volumes=()
gluster_sockets=()     # brick sockets glusterd puts under /run/gluster whatever it is told
gluster_created=()     # paths outside GLUSTER_DIR that glusterd made and that were not there
declare -gA gluster_mode=()

gluster_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

# Why GlusterFS cannot run on this host; nothing when it can.
gluster_skip_reason() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "not root (glusterd and FUSE mounts need root)"
    elif [ ! -c /dev/fuse ]; then
        echo "no /dev/fuse (the volume's mounts are FUSE mounts)"
    fi
}

# Why the cluster cannot start although the host could run it; nothing when it can.
gluster_missing() {
    local c
    for c in glusterd glusterfs gluster c++; do
        command -v "$c" >/dev/null ||
            { echo "no $c (./run test-cluster installs glusterfs-server and glusterfs-client)"; return; }
    done
    if (exec 3<>"/dev/tcp/$gluster_addr/$gluster_port") 2>/dev/null; then
        echo "$gluster_addr:$gluster_port is already taken (another glusterd? pgrep -a glusterd)"
    fi
}

gluster_cli() {
    timeout 60 gluster --mode=script --glusterd-sock="$GLUSTER_DIR/run/glusterd.socket" \
        --log-file="$GLUSTER_DIR/log/cli.log" "$@"
}

# gluster_up DIR: glusterd on loopback with everything it keeps under DIR; the helper built there.
gluster_up() {
    GLUSTER_DIR=$1
    mkdir -p "$GLUSTER_DIR"/{state,run,log,bricks}
    c++ -O2 -o "$GLUSTER_DIR/cluster_helper" "$gluster_src/cluster_helper.cpp" || return 1
    local p
    for p in /run/gluster /run/gluster/snaps /var/lib/glusterd/ss_brick \
             /var/lib/glusterd/geo-replication; do
        [ -e "$p" ] || gluster_created+=("$p")
    done
    cat >"$GLUSTER_DIR/glusterd.vol" <<EOF
volume management
    type mgmt/glusterd
    option working-directory $GLUSTER_DIR/state
    option run-directory $GLUSTER_DIR/run
    option glusterd-sockfile $GLUSTER_DIR/run/glusterd.socket
    option logging-directory $GLUSTER_DIR/log
    option transport-type socket
    option transport.socket.bind-address $gluster_addr
    option transport.socket.listen-port $gluster_port
    option ping-timeout 0
    option event-threads 1
end-volume
EOF
    # It returns once it listens (its daemon's parent waits for that).
    if ! timeout 60 glusterd -f "$GLUSTER_DIR/glusterd.vol" -p "$GLUSTER_DIR/run/glusterd.pid" \
            -l "$GLUSTER_DIR/log/glusterd.log"; then
        echo "glusterd did not start; the end of its log:" >&2
        tail -n 5 "$GLUSTER_DIR/log/glusterd.log" >&2
        return 1
    fi
    gluster_pids+=("$(cat "$GLUSTER_DIR/run/glusterd.pid")")
}

# gluster_volume NAME coherent|default: a one-brick volume, started. A coherent volume has
# the client caches off; its mounts also bypass the kernel's page cache.
gluster_volume() {
    local name=$1 mode=$2 brick=$GLUSTER_DIR/bricks/$1 option settings=()
    mkdir -p "$brick"
    gluster_volumes+=("$name")
    gluster_mode[$name]=$mode
    # "force": the brick lies on the root file system.
    gluster_cli volume create "$name" "$gluster_addr:$brick" force >/dev/null || return 1
    if [ "$mode" = coherent ]; then
        for option in "${gluster_coherent_options[@]}"; do settings+=("$option" off); done
        gluster_cli volume set "$name" "${settings[@]}" >/dev/null || return 1
    fi
    gluster_cli volume start "$name" >/dev/null || return 1
    local pidfile pid
    for pidfile in "$GLUSTER_DIR/run/vols/$name"/*.pid; do
        pid=$(cat "$pidfile") || return 1
        gluster_pids+=("$pid")
        # The brick's socket is named on its command line after -S.
        local args=() i
        mapfile -d '' args <"/proc/$pid/cmdline"
        for ((i = 0; i + 1 < ${#args[@]}; ++i)); do
            if [ "${args[i]}" = -S ]; then gluster_sockets+=("${args[i + 1]}"); fi
        done
    done
}

# gluster_mount NAME DIR: one more client of volume NAME; it returns once the mount is there.
gluster_mount() {
    local name=$1 dir=$2 options=()
    [ "${gluster_mode[$name]}" = coherent ] && options=(--direct-io-mode=enable)
    mkdir -p "$dir"
    gluster_mounts+=("$dir")
    local pidfile=$GLUSTER_DIR/run/mount${#gluster_mounts[@]}.pid
    timeout 60 glusterfs -p "$pidfile" --volfile-server="$gluster_addr" --volfile-id="$name" \
        "${options[@]}" -l "$GLUSTER_DIR/log/mount${#gluster_mounts[@]}.log" "$dir" || return 1
    gluster_pids+=("$(cat "$pidfile")")
    mountpoint -q "$dir"
}

# Ends daemon PID: SIGTERM, then SIGKILL if it has not gone within 10 s. Only a process
# that is still a GlusterFS one is signalled.
gluster_stop_pid() {
    local pid=$1 name
    name=$(cat "/proc/$pid/comm" 2>/dev/null) || return 0
    [[ $name == gluster* ]] || return 0
    "$GLUSTER_DIR/cluster_helper" stop "$pid" 10000
}

# Everything gluster_up, gluster_volume and gluster_mount made, stopped and removed; what
# could not be is named on standard error, and the status is then 1.
gluster_down() {
    [ -n "$GLUSTER_DIR" ] || return 0
    local i left=()
    for ((i = ${#gluster_mounts[@]} - 1; i >= 0; --i)); do
        mountpoint -q "${gluster_mounts[i]}" || continue
        umount "${gluster_mounts[i]}" 2>/dev/null || umount -l "${gluster_mounts[i]}"
    done
    for ((i = ${#gluster_volumes[@]} - 1; i >= 0; --i)); do
        gluster_cli volume stop "${gluster_volumes[i]}" force >/dev/null 2>&1
    done
    # Clients and bricks first, glusterd (the first pid) last.
    for ((i = ${#gluster_pids[@]} - 1; i >= 0; --i)); do
        gluster_stop_pid "${gluster_pids[i]}" || left+=("process ${gluster_pids[i]}")
    done
    rm -f "${gluster_sockets[@]}"
    for ((i = ${#gluster_created[@]} - 1; i >= 0; --i)); do
        case ${gluster_created[i]} in
            */geo-replication) rm -rf "${gluster_created[i]}" ;;
            *) rmdir "${gluster_created[i]}" 2>/dev/null ;;
        esac
        [ -e "${gluster_created[i]}" ] && left+=("${gluster_created[i]}")
    done
    for i in "${gluster_mounts[@]}"; do mountpoint -q "$i" && left+=("mount $i"); done
    [ ${#left[@]} -eq 0 ] && rm -rf --one-file-system "$GLUSTER_DIR"
    GLUSTER_DIR=""
    gluster_pids=() gluster_mounts=() gluster_volumes=() gluster_sockets=() gluster_created=()
    if [ ${#left[@]} -gt 0 ]; then
        echo "left behind: ${left[*]}" >&2
        return 1
    fi
}
