// The caller's line a drop file names (DOOR32.SYS): the BBS hands the line
// over open and names its descriptor, as on a PC a door is handed an open
// comm handle; the stand-in PC serves it behind its FOSSIL.
#include <cstdio>

#include "door/session/door.h"
#include "door/session/readers.h"
#include "pc/core/pc.h"

namespace kit {

namespace {

constexpr int32_t comm_local = 0, comm_telnet = 2;  // and 1: serial

}  // namespace

void take_drop_comm_line() {
    const DropComm c = drop_comm;
    char why[256] = {};
    if (c.type < comm_local || c.type > comm_telnet) {
        std::snprintf(why, sizeof why, "comm type %ld is none of 0 (local), 1 (serial), 2 (telnet)",
                      long(c.type));
        pc::start_up_error(file_name, why);
    }
    // A machine option that names the caller's line wins over the file's.
    if (c.type == comm_local || !pc::takes_handed_line(DoorSession.com_port)) return;
    // Some BBS writes these when it hands no socket over at all.
    if (c.type == comm_telnet && (c.handle == 0 || c.handle == -1)) {
        std::snprintf(why, sizeof why,
                      "a telnet caller (type 2) on handle %ld names no socket handed over, so "
                      "the door does not start (a caller on standard input and output needs "
                      "--fossil=stdio)",
                      long(c.handle));
        pc::start_up_error(file_name, why);
    }
    pc::HandedLine kind = c.type == comm_telnet ? pc::HandedLine::socket : pc::HandedLine::terminal;
    if (!pc::take_handed_line(kind, int(c.handle), why, sizeof why))
        pc::start_up_error(file_name, why);
}

}  // namespace kit
