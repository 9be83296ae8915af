#pragma once
// The PC's I/O port space. Device models attach read and write callbacks to a
// range of ports; the bus knows nothing about what is behind them.
#include <cstdint>
#include <functional>
#include <vector>

namespace pc {

struct PortRange {
    uint16_t first = 0;
    uint16_t count = 0;
    std::function<uint8_t(uint16_t offset)> read;
    std::function<void(uint16_t offset, uint8_t value)> write;
};

class PortBus {
public:
    void map(PortRange range) { ranges_.push_back(std::move(range)); }
    // An unmapped port reads as FFh (an open bus) and ignores writes.
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);

private:
    PortRange* find(uint16_t port);
    std::vector<PortRange> ranges_;
};

}  // namespace pc
