#include "pc/core/machine.h"
#include "pc/models/dos/install.h"

namespace pc::dos {

// INT 21h AH=2Ah (date: CX year, DH month, DL day, AL weekday) and AH=2Ch
// (time: CH hour, CL minute, DH second, DL hundredths) from the DOS clock.
void install_time(Machine& m) {
    Machine* machine = &m;
    m.set_function(0x21, 0x2A, [machine](Regs& r) {
        DosTime t = machine->dos_time();
        r.x.cx = uint16_t(t.year);
        r.h.dh = uint8_t(t.month);
        r.h.dl = uint8_t(t.day);
        r.h.al = uint8_t(t.weekday);
    });
    m.set_function(0x21, 0x2C, [machine](Regs& r) {
        DosTime t = machine->dos_time();
        r.h.ch = uint8_t(t.hour);
        r.h.cl = uint8_t(t.minute);
        r.h.dh = uint8_t(t.second);
        r.h.dl = uint8_t(t.hundredths);
    });
}

}  // namespace pc::dos
