/*
 * Registers port ranges and finds the one behind a port, the earliest mapped winning where ranges
 * overlap.
 */
#include "pc/core/ports.h"

#include <algorithm>

namespace pc {

void PortBus::map(PortRange range) {
    if (!range.read) range.read = open_bus_read;
    if (!range.write) range.write = open_bus_write;
    const PortRange& kept = ranges_.emplace_back(range);
    // The sum is 32 bits wide, then cut to the table; ports above that are left to find_above.
    uint32_t end = std::min<uint32_t>(uint32_t{range.first} + range.count, decoded_ports);
    for (uint32_t p = range.first; p < end; ++p)
        if (decode_[p] == &open_bus_) decode_[p] = &kept;
}

const PortRange* PortBus::find_above(uint16_t port) const {
    for (const auto& r : ranges_)
        if (port >= r.first && port - r.first < r.count) return &r;
    return &open_bus_;
}

}  // namespace pc
