#pragma once
// A remote caller as the kit's start-up leaves one: the session record of a
// caller on COMn at a line speed, and the port opened and set to 8 data
// bits, no parity, 1 stop bit (through the FOSSIL when one is resident).
#include <cstdint>
#include <memory>

#include "pc/core/machine.h"
#include "support/scripted_line.h"
#include "support/test_machine.h"

namespace test {

// Every other field of the session record keeps its initial value; `irq` is
// the nonstandard interrupt line (0: the port's own).
void open_remote_session(int port, int32_t baud, int irq = 0);

// A caller on COM`port` behind a scripted wire of m, through the built-in
// driver; the port is closed again when it goes.
class RemoteCaller {
public:
    RemoteCaller(pc::Machine& m, int port, int32_t baud, int irq = 0);
    ~RemoteCaller();
    RemoteCaller(const RemoteCaller&) = delete;
    RemoteCaller& operator=(const RemoteCaller&) = delete;

    std::shared_ptr<ScriptedWire> wire;
};

// A machine of its own with a caller at 38400 bit/s on a scripted wire,
// behind COM1's UART (with or without its FIFO) or behind the FOSSIL; ANSI on,
// the local screen fresh. The port is closed again when it goes.
class ScriptedSession {
public:
    explicit ScriptedSession(bool fossil, bool fifo = true);
    ~ScriptedSession();
    ScriptedSession(const ScriptedSession&) = delete;
    ScriptedSession& operator=(const ScriptedSession&) = delete;

    TestMachine tm;
    std::shared_ptr<ScriptedWire> wire;
};

}  // namespace test
