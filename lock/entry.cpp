#include "lock/entry.h"

#include "pc/pc.h"

namespace lock {

namespace {
const char usage[] =
    "usage: mirway22 [machine options] CONFIG-FILE [LOCAL | IRQ]\n"
    "\n"
    "A file menu time-lock door. Run it from the BBS's node directory, where\n"
    "MIRWAY22.CFG, names.dat and LOCK.ANS live; CONFIG-FILE is the door kit's\n"
    "five-line configuration file (BBS type, drop-file directory, two free lines,\n"
    "locked port speed). LOCAL takes a local logon; a number 0..15 names a\n"
    "nonstandard IRQ for the built-in serial driver.\n"
    "\n"
    "Example for a Linux BBS that hands the caller's socket over as descriptor 3:\n"
    "  mirway22 --drive=C:/srv/bbs --fossil=fd:3 --console=none /srv/bbs/node1/DOOR.CFG\n"
    "\n";
}  // namespace

int door_main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    pc::con_printf("MiRRoWaY v2.2: the lock door is not built yet.\n");
    return 0;
}

const pc::Program& program() {
    static const pc::Program p{"mirway22", "2.2", usage, door_main};
    return p;
}

}  // namespace lock
