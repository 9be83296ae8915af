#include "pc/core/ports.h"

#include "pc/core/trace.h"

#include <algorithm>

namespace pc {

void PortBus::map(PortRange range) {
    ranges_.push_back(range);
    auto index = uint8_t(ranges_.size());
    uint32_t end = std::min<uint32_t>(uint32_t{range.first} + range.count, decoded_ports);
    for (uint32_t p = range.first; p < end; ++p)
        if (decode_[p] == 0) decode_[p] = index;
}

const PortRange* PortBus::find(uint16_t port) const {
    if (port < decoded_ports) return decode_[port] ? &ranges_[decode_[port] - 1u] : nullptr;
    for (const auto& r : ranges_)
        if (port >= r.first && port - r.first < r.count) return &r;
    return nullptr;
}

uint8_t PortBus::in(uint16_t port) {
    const PortRange* r = find(port);
    uint8_t v = (r && r->read) ? r->read(r->device, uint16_t(port - r->first)) : 0xFF;
    PC_TRACE(Topic::ports, "in  %03Xh -> %02Xh", port, v);
    return v;
}

void PortBus::out(uint16_t port, uint8_t value) {
    PC_TRACE(Topic::ports, "out %03Xh <- %02Xh", port, value);
    const PortRange* r = find(port);
    if (r && r->write) r->write(r->device, uint16_t(port - r->first), value);
}

void PortBus::out_string(uint16_t port, const uint8_t* bytes, size_t n) {
    const PortRange* r = find(port);
    if (!r || !r->write_string || (trace_topics & uint32_t(Topic::ports))) {
        for (size_t i = 0; i < n; ++i) out(port, bytes[i]);
        return;
    }
    r->write_string(r->device, uint16_t(port - r->first), bytes, n);
}

}  // namespace pc
