#pragma once
// The real-mode address space: 1 MiB addressed as segment:offset. Every access
// wraps at 1 MiB as on an 8086, so no address the program forms can leave the array.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "pc/core/types.h"

namespace pc {

constexpr uint32_t linear(uint16_t seg, uint16_t off) {
    return ((uint32_t{seg} << 4) + off) & 0xFFFFF;
}

class Memory {
public:
    static constexpr uint32_t size_bytes = 1u << 20;
    // Zero pages from the host, each touched only when the program first
    // uses it: a fresh machine costs no pass over the whole megabyte.
    Memory() : bytes_(static_cast<uint8_t*>(std::calloc(size_bytes, 1))) {
        if (!bytes_) std::abort();
    }

    uint8_t read8(uint32_t addr) const { return bytes_[addr & 0xFFFFF]; }
    void write8(uint32_t addr, uint8_t v) { bytes_[addr & 0xFFFFF] = v; }
    uint16_t read16(uint32_t addr) const { return uint16_t(read8(addr) | (read8(addr + 1) << 8)); }
    void write16(uint32_t addr, uint16_t v) {
        write8(addr, uint8_t(v));
        write8(addr + 1, uint8_t(v >> 8));
    }
    uint32_t read32(uint32_t addr) const {
        return read16(addr) | (uint32_t{read16(addr + 2)} << 16);
    }
    void write32(uint32_t addr, uint32_t v) {
        write16(addr, uint16_t(v));
        write16(addr + 2, uint16_t(v >> 16));
    }
    void read_block(uint32_t addr, void* dst, size_t n) const;
    void write_block(uint32_t addr, const void* src, size_t n);
    // memmove semantics: overlapping ranges copy as if through a buffer.
    void move(uint32_t dst, uint32_t src, size_t n);
    // `count` words of `value` from addr on (a screen cleared).
    void fill16(uint32_t addr, uint16_t value, size_t count);

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
};

}  // namespace pc
