// The serial hardware under any sequence of port accesses from the door's
// side and any caller bytes, with the door's own driver and its interrupt
// handler installed: no crash, no hang, the ring's rules kept.
#include <cstddef>
#include <cstdint>

#include "door/io/serial.h"
#include "door/session/door.h"
#include "support/scripted_line.h"
#include "support/test_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test::TestMachine tm;
    auto wire = test::attach_scripted_com(tm.machine, 0);
    DoorSession = {};
    DoorSession.baud = 2400;
    DoorSession.com_port = 1;
    DoorSession.irq = int16_t(size > 0 ? data[0] % 16 : 0);
    fossil_detect();
    com_open(1);
    for (size_t i = 1; i + 1 < size; i += 2) {
        uint8_t op = data[i], v = data[i + 1];
        switch (op % 8) {
            case 0: wire->typed += char(v); break;
            case 1: {
                // DLAB only inside the driver's rate change, with interrupts
                // off: left set, RBR is hidden and the handler would spin, as
                // on the chip.
                uint16_t off = uint16_t((op >> 3) % 8);
                pc::outp(uint16_t(0x3F8 + off), off == 3 ? uint8_t(v & 0x7F) : v);
                break;
            }
            case 2: (void)pc::inp(uint16_t(0x3F8 + (op >> 3) % 8)); break;
            case 3: pc::outp((op & 8) ? 0xA1 : 0x21, v); break;
            case 4: pc::outp((op & 8) ? 0xA0 : 0x20, v); break;
            case 5:
                while (com_char_ready()) (void)com_getc();
                break;
            case 6:
                wire->modem = pc::host::ModemInputs{bool(v & 1), bool(v & 2), true, false};
                break;
            default: tm.machine.idle(); break;
        }
    }
    com_close();
    return 0;
}
