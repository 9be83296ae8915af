/*
 * Copies and fills blocks of the 1 MiB array, with one library copy when the range lies inside it
 * and element by element, wrapping to address 0, when it runs past the end.
 */
#include "pc/core/memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pc {

namespace {
// The address is masked first, so only the length can cross the end: FFFF0h with 16 bytes still
// fits, with 17 it does not.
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
    // A wrapping move goes through a copy, since moving byte by byte could overwrite source bytes
    // not yet read.
    std::vector<uint8_t> tmp(n);
    read_block(src, tmp.data(), n);
    write_block(dst, tmp.data(), n);
}

void Memory::fill16(uint32_t addr, uint16_t value, size_t count) {
    if (!contiguous(addr, 2 * count)) {
        for (size_t i = 0; i < count; ++i) write16(uint32_t(addr + 2 * i), value);
        return;
    }
    uint8_t* p = &bytes_[addr & 0xFFFFF];
    // A block of the two bytes, then copied on in doubling pieces.
    const size_t total = 2 * count;
    if (total == 0) return;
    p[0] = uint8_t(value);
    if (total > 1) p[1] = uint8_t(value >> 8);
    // For 10 bytes the pieces are 2, 4 and 2; n never exceeds done, so source and destination
    // cannot overlap.
    for (size_t done = 2; done < total;) {
        size_t n = std::min(done, total - done);
        std::memcpy(p + done, p, n);
        done += n;
    }
}

}  // namespace pc
