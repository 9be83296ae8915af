/*
 * Routes port reads and writes to the callbacks of the mapped range holding the port, passing them
 * an offset from its start.
 */
#include "pc/ports.h"

#include "pc/trace.h"

namespace pc {

PortRange* PortBus::find(uint16_t port) {
    // Where ranges overlap, the one mapped first wins.
    for (auto& r : ranges_)
        if (port >= r.first && port - r.first < r.count) return &r;
    return nullptr;
}

uint8_t PortBus::in(uint16_t port) {
    PortRange* r = find(port);
    uint8_t v = (r && r->read) ? r->read(uint16_t(port - r->first)) : 0xFF;
    PC_TRACE(Topic::ports, "in  %03Xh -> %02Xh", port, v);
    return v;
}

void PortBus::out(uint16_t port, uint8_t value) {
    PC_TRACE(Topic::ports, "out %03Xh <- %02Xh", port, value);
    PortRange* r = find(port);
    if (r && r->write) r->write(uint16_t(port - r->first), value);
}

}  // namespace pc
