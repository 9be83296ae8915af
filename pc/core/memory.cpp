#include "pc/core/memory.h"

#include <cstring>

namespace pc {

namespace {
bool contiguous(uint32_t addr, size_t n) { return (addr & 0xFFFFF) + n <= Memory::size_bytes; }
}  // namespace

void Memory::read_block(uint32_t addr, void* dst, size_t n) const {
    auto* out = static_cast<uint8_t*>(dst);
    if (contiguous(addr, n)) {
        std::memcpy(out, &bytes_[addr & 0xFFFFF], n);
        return;
    }
    for (size_t i = 0; i < n; ++i) out[i] = read8(uint32_t(addr + i));
}

void Memory::write_block(uint32_t addr, const void* src, size_t n) {
    const auto* in = static_cast<const uint8_t*>(src);
    if (contiguous(addr, n)) {
        std::memcpy(&bytes_[addr & 0xFFFFF], in, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) write8(uint32_t(addr + i), in[i]);
}

void Memory::move(uint32_t dst, uint32_t src, size_t n) {
    if (contiguous(dst, n) && contiguous(src, n)) {
        std::memmove(&bytes_[dst & 0xFFFFF], &bytes_[src & 0xFFFFF], n);
        return;
    }
    std::vector<uint8_t> tmp(n);
    read_block(src, tmp.data(), n);
    write_block(dst, tmp.data(), n);
}

}  // namespace pc
