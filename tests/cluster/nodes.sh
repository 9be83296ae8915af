# Sourced by the cluster test and bench (bash). One BBS tree that several nodes share, made
# from examples/bbs, and the door run for one node of it:
#   TRIBBS/SYSDAT1.DAT, TRIBBS/MWORK/   the data files every node reads
#   NODEnn/MIRWAY/                      node nn's directory: DOOR.CFG, MIRWAY22.CFG, names.dat
#   NODEnn/TRIBBS/                      its BBS directory (line 2 of both files): DOOR.SYS,
#                                       NWORK/, and SYSDAT1.DAT and MWORK linked to the shared ones

nodes_src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

node_name() { printf 'NODE%02d' "$1"; }

# bbs_tree ROOT N: the shared tree with nodes 1..N, every caller the example's locked one.
bbs_tree() {
    local root=$1 count=$2 n node example=$nodes_src/examples/bbs
    mkdir -p "$root/TRIBBS"
    cp -r "$example/TRIBBS/SYSDAT1.DAT" "$example/TRIBBS/MWORK" "$root/TRIBBS/"
    for ((n = 1; n <= count; ++n)); do
        node=$(node_name "$n")
        mkdir -p "$root/$node/TRIBBS"
        cp -r "$example/MIRWAY" "$root/$node/"
        cp -r "$example/TRIBBS/DOOR.SYS" "$example/TRIBBS/NWORK" "$root/$node/TRIBBS/"
        ln -s ../../TRIBBS/SYSDAT1.DAT "$root/$node/TRIBBS/SYSDAT1.DAT"
        ln -s ../../TRIBBS/MWORK "$root/$node/TRIBBS/MWORK"
        sed -i "2s/.*/C:\\\\$node\\\\TRIBBS\r/" "$root/$node/MIRWAY/DOOR.CFG" \
            "$root/$node/MIRWAY/MIRWAY22.CFG"
    done
}

# bbs_caller ROOT N pass|locked: node N's caller is on names.dat, or is the example's
# caller on a remote line whose call began this minute (locked for 15 minutes).
bbs_caller() {
    local sys=$1/$(node_name "$2")/TRIBBS/DOOR.SYS
    case $3 in
        pass) sed -i '10s/.*/Visiting Friend\r/' "$sys" ;;
        locked) sed -i -e '1s/.*/COM1:\r/' -e '2s/.*/38400\r/' -e "44s/.*/$(date +%H:%M)\r/" "$sys" ;;
    esac
}

# door_start MIRWAY22 MOUNT N OUT [MACHINE-OPTION...]: node N's door for a local caller, its
# tree taken through MOUNT, in the background (its pid in door_pid); OUT gets its output.
# The door is ended after 120 s whatever it does.
door_start() {
    local binary=$1 mount=$2 n=$3 out=$4
    shift 4
    (cd "$mount/$(node_name "$n")/MIRWAY" &&
        exec timeout 120 "$binary" --drive=C:"$mount" --console=none "$@" DOOR.CFG) \
        </dev/null >"$out" 2>&1 &
    door_pid=$!
}

# A file's bytes as lowercase hex.
hex_of() { od -An -v -tx1 "$1" | tr -d ' \n'; }

# passed_hex HEX: DOORS.TMP record 1 as a pass leaves it: return code 5 at offset 8 (16 bits),
# flag bits 11-79 of the ten bytes at offset 32 cleared.
passed_hex() {
    local h=$1
    printf '%s0500%s%02x0000000000000000%s' "${h:0:16}" "${h:20:46}" \
        $((0x${h:66:2} & 0x07)) "${h:84}"
}
