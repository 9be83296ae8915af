#pragma once
// The PC's I/O port space. Device models attach read and write handlers to a
// range of ports; the bus knows nothing about what is behind them. A port of
// the ISA range finds its handler in a table, as an address decoder would.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

struct PortRange {
    uint16_t first = 0;
    uint16_t count = 0;
    void* device = nullptr;  // handed to the handlers
    uint8_t (*read)(void* device, uint16_t offset) = nullptr;
    void (*write)(void* device, uint16_t offset, uint8_t value) = nullptr;
    // A string of writes to one port (REP OUTSB), when the device takes it
    // whole; otherwise each byte goes through `write`.
    void (*write_string)(void* device, uint16_t offset, const uint8_t* bytes, size_t n) = nullptr;
};

class PortBus {
public:
    static constexpr uint32_t decoded_ports = 0x400;  // the ISA range: 000h-3FFh

    void map(PortRange range);
    // An unmapped port reads as FFh (an open bus) and ignores writes.
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);
    void out_string(uint16_t port, const uint8_t* bytes, size_t n);

private:
    const PortRange* find(uint16_t port) const;
    std::vector<PortRange> ranges_;
    // Range index + 1 for each decoded port; 0: nothing there. The first
    // range mapped on a port keeps it.
    std::array<uint8_t, decoded_ports> decode_{};
};

}  // namespace pc
