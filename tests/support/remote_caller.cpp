/*
 * Resets the global session record, then opens and configures the port, so a test starts with a
 * caller on the line. Both classes attach the scripted wire in their initializer lists, before the
 * body opens the port, and their destructors close it.
 */
#include "support/remote_caller.h"

#include "door/io/ansi.h"
#include "door/io/screen.h"
#include "door/io/serial.h"
#include "door/io/session_record.h"
#include "pc/models/devices/serial_hardware.h"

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

// Ports count from 1 and chips from 0, so port 2 attaches its wire at index 1.
RemoteCaller::RemoteCaller(pc::Machine& m, int port, int32_t baud, int irq)
    : wire(attach_scripted_com(m, port - 1)) {
    open_remote_session(port, baud, irq);
}

RemoteCaller::~RemoteCaller() { com_close(); }

namespace {

pc::Config session_config(bool fossil) {
    pc::Config cfg;
    if (fossil) cfg.fossil = "stdio";
    return cfg;
}

}  // namespace

// tm is declared before wire, so the machine exists when the wire is attached to it.
ScriptedSession::ScriptedSession(bool fossil, bool fifo)
    : tm(session_config(fossil)),
      wire(fossil ? attach_scripted_fossil(tm.machine) : attach_scripted_com(tm.machine, 0)) {
    // Set before the port is opened, so the driver meets the UART as the test wants it.
    if (!fossil) pc::devices::serial(tm.machine).uarts[0].has_fifo = fifo;
    open_remote_session(1, 38400);
    DoorSession.ansi = 1;
    screen_init();
    local_ansi_putc('x');
    local_ansi_puts("\x1b[0m\x1b[H\x1b[s\x0c");
}

ScriptedSession::~ScriptedSession() { com_close(); }

}  // namespace test
