#pragma once
// A remote caller as the kit's start-up leaves one: the session record of a
// caller on COMn at a line speed, and the port opened and set to 8 data
// bits, no parity, 1 stop bit (through the FOSSIL when one is resident).
#include <cstdint>
#include <memory>

#include "pc/machine.h"
#include "support/scripted_line.h"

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

}  // namespace test
