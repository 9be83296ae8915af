// The door's run in its order, and the run-wide values it fills.
#include "lock/entry.h"

#include <cstdio>

#include "bbsdata/environment.h"
#include "door/session/door.h"
#include "lock/lock.h"
#include "pc/core/pc.h"

namespace lock {

// The run-wide values, set in the order of the run.
char door_sys_path[line_chars + 1] = {};
int16_t lock_minutes = 0;
int16_t call_hhmm = 0;
int32_t unlock_hhmm = 0;
int16_t now_hhmm = 0;
int32_t exempt_percent = 0;
int32_t caller_percent = 0;

namespace {
constexpr const char* program_title = "MiRRoWaY v2.2";

const char usage[] =
    "usage: mirway22 [machine options] CONFIG-FILE [LOCAL | IRQ]\n"
    "\n"
    "MiRRoWaY v2.2, a file menu time-lock door. The BBS runs it once per caller,\n"
    "just before its file menu, from the directory that holds MIRWAY22.CFG,\n"
    "names.dat and LOCK.ANS. CONFIG-FILE is the door kit's five-line file (BBS\n"
    "type, drop-file directory, two free lines, locked port speed). LOCAL takes\n"
    "a local logon; a number 0..15 names a nonstandard IRQ for the built-in UART.\n"
    "Exit status: 0 (passed or shown the lock screen), 1 after a fatal message.\n"
    "\n"
    "Example: a Linux BBS whose node 2 hands the caller's socket over as\n"
    "descriptor 3, with a kit file per node (NODE2.CFG names the node's drop\n"
    "directory on its line 2, for example C:\\BBS\\NODE2):\n"
    "  cd /srv/bbs/MIRWAY && mirway22 --drive=C:/srv --fossil=fd:3 NODE2.CFG\n"
    "\n";
}  // namespace

int door_main(int argc, char** argv) {
    // Before the kit starts, so these messages show on a plain DOS screen.
    read_lock_dir();
    door_init(argc, argv);
    std::snprintf(DoorSession.program_title, sizeof DoorSession.program_title, "%s", program_title);
    open_bbs_data();
    // Every step runs for every caller: an exempt caller still needs a whole
    // configuration, DOOR.SYS and a valid user number.
    int exempt = is_exempt_caller();
    lock_minutes = read_lock_minutes();
    unlock_hhmm = compute_unlock_time(lock_minutes);
    now_hhmm = clock_hhmm();
    exempt_percent = read_exempt_percent();
    caller_percent = caller_percentage();
    if (exempt == 1)
        pass_caller();
    else
        decide_lock(clock_for_unlock(now_hhmm, call_hhmm), unlock_hhmm, caller_percent,
                    exempt_percent);
    return 0;
}

const pc::Program& program() {
    static const pc::Program p{"mirway22", "2.2", usage, door_main};
    return p;
}

}  // namespace lock
