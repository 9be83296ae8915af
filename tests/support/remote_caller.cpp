#include "support/remote_caller.h"

#include "door/io/serial.h"
#include "door/session/door.h"

namespace test {

void open_remote_session(int port, int32_t baud, int irq) {
    DoorSession = {};
    DoorSession.baud = baud;
    DoorSession.com_port = int16_t(port);
    DoorSession.irq = int16_t(irq);
    DoorSession.logon_hour = 12;  // the call began when the test machine's clock did
    fossil_detect();
    com_open(port);
    com_configure(baud, 8, 0, 1);
}

RemoteCaller::RemoteCaller(pc::Machine& m, int port, int32_t baud, int irq)
    : wire(attach_scripted_com(m, port - 1)) {
    open_remote_session(port, baud, irq);
}

RemoteCaller::~RemoteCaller() { com_close(); }

}  // namespace test
