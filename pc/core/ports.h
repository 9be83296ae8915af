#pragma once
// The PC's I/O port space. Device models attach read and write handlers to a
// range of ports; the bus knows nothing about what is behind them. A port of
// the ISA range finds its handler in a table, as an address decoder would.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "pc/core/trace.h"

namespace pc {

// An open bus: reads FFh, takes writes nowhere.
inline uint8_t open_bus_read(void*, uint16_t) { return 0xFF; }
inline void open_bus_write(void*, uint16_t, uint8_t) {}

struct PortRange {
    uint16_t first = 0;
    uint16_t count = 0;
    void* device = nullptr;  // handed to the handlers
    uint8_t (*read)(void* device, uint16_t offset) = open_bus_read;
    void (*write)(void* device, uint16_t offset, uint8_t value) = open_bus_write;
    // A string of writes to one port (REP OUTSB), when the device takes it
    // whole; otherwise each byte goes through `write`.
    void (*write_string)(void* device, uint16_t offset, const uint8_t* bytes, size_t n) = nullptr;
};

class PortBus {
public:
    static constexpr uint32_t decoded_ports = 0x400;  // the ISA range: 000h-3FFh

    PortBus() { decode_.fill(&open_bus_); }
    PortBus(const PortBus&) = delete;
    PortBus& operator=(const PortBus&) = delete;

    void map(PortRange range);
    // An unmapped port reads as FFh (an open bus) and ignores writes.
    uint8_t in(uint16_t port) {
        const PortRange* r = find(port);
        uint8_t v = r->read(r->device, uint16_t(port - r->first));
        PC_TRACE(Topic::ports, "in  %03Xh -> %02Xh", port, v);
        return v;
    }
    void out(uint16_t port, uint8_t value) {
        PC_TRACE(Topic::ports, "out %03Xh <- %02Xh", port, value);
        const PortRange* r = find(port);
        r->write(r->device, uint16_t(port - r->first), value);
    }
    void out_string(uint16_t port, const uint8_t* bytes, size_t n) {
        const PortRange* r = find(port);
        if (!r->write_string || (trace_topics & uint32_t(Topic::ports))) {
            for (size_t i = 0; i < n; ++i) out(port, bytes[i]);
            return;
        }
        r->write_string(r->device, uint16_t(port - r->first), bytes, n);
    }

private:
    const PortRange* find(uint16_t port) const {
        return port < decoded_ports ? decode_[port] : find_above(port);
    }
    const PortRange* find_above(uint16_t port) const;
    // Ranges keep their place as more are mapped: the table points at them.
    std::deque<PortRange> ranges_;
    PortRange open_bus_;
    // The range behind each decoded port (the open bus for none); the first
    // range mapped on a port keeps it.
    std::array<const PortRange*, decoded_ports> decode_{};
};

}  // namespace pc
