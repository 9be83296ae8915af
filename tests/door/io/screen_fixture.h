#pragma once
// A test machine with the local screen set up, and a look at its cells.
#include <cstdint>
#include <string>

#include "door/io/screen.h"
#include "pc/core/pc.h"
#include "support/test_machine.h"

namespace test {

struct ScreenMachine {
    explicit ScreenMachine(pc::Config config = {}) : tm(std::move(config)) { screen_init(); }
    TestMachine tm;
    uint16_t segment = 0xB800;

    uint8_t ch(int row, int col) const {
        return tm.machine.memory.read8(
            pc::linear(segment, uint16_t((row - 1) * 160 + (col - 1) * 2)));
    }
    uint8_t attr(int row, int col) const {
        return tm.machine.memory.read8(
            pc::linear(segment, uint16_t((row - 1) * 160 + (col - 1) * 2 + 1)));
    }
    // The characters of a row from col, n cells.
    std::string text(int row, int col, int n) const {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(ch(row, col + i));
        return s;
    }
    // Gives every cell its own character and attribute.
    void pattern() {
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c)
                screen_put_cell(r, c, 'A' + (r + c) % 26, (r * 7 + c) & 0x7F);
    }
};

}  // namespace test
