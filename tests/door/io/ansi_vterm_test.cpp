// The local interpreter against libvterm (an ANSI renderer nobody here
// wrote) on streams of the subset both understand alike: SGR colours, CUP,
// ED 2, EL, cursor moves and scrolling in rows 1-23.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "door/io/ansi.h"
#include "pc/models/bios/cp437.h"
#include "screen_fixture.h"
#include "support/caller_screen.h"

namespace {

// libvterm is given 23 rows as well, so both sides scroll on the same line although the local page
// has 25.
constexpr int rows = 23, cols = 80;

// Streams whose every step both renderers take alike: text never reaches
// column 80 (libvterm defers the wrap), erasing and new lines happen in the
// default colours (libvterm erases in the current background).
std::string make_stream(std::mt19937& rng, int steps) {
    // Both ends are included, so pick(0, 9) chooses among ten cases.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Follows where both renderers put the cursor. The text case relies on col to stop short of
    // the edge, so each step that moves the cursor must update it the same way.
    int row = 1, col = 1;
    std::string s = "\x1b[0m\x1b[2J\x1b[H";
    for (int i = 0; i < steps; ++i) {
        switch (pick(0, 9)) {
            case 0: {
                row = pick(1, rows);
                col = pick(1, cols);
                s += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
                break;
            }
            case 1: {
                int n = pick(1, 30), dir = pick(0, 3);
                s += "\x1b[" + std::to_string(n) + "ABCD"[dir];
                // Moves stop at the edges: 30 to the right from column 70 ends in column 80.
                if (dir == 0) row = std::max(1, row - n);
                if (dir == 1) row = std::min(rows, row + n);
                if (dir == 2) col = std::min(cols, col + n);
                if (dir == 3) col = std::max(1, col - n);
                break;
            }
            case 2:
            case 3: {
                std::string sgr = "\x1b[";
                int n = pick(1, 4);
                for (int k = 0; k < n; ++k) {
                    static constexpr int codes[] = {0,  1,  5,  30, 31, 32, 33, 34, 35, 36,
                                                    37, 40, 41, 42, 43, 44, 45, 46, 47};
                    if (k) sgr += ";";
                    // The codes table has 19 entries, so 18 is the last valid index; keep the two
                    // in step.
                    sgr += std::to_string(codes[pick(0, 18)]);
                }
                s += sgr + "m";
                break;
            }
            case 4:
            case 5:
            case 6: {
                // From column 50 at most 29 characters fit, filling 50 to 78 and leaving the
                // cursor in 79. In column 80 this is -1: nothing is written, and col must not be
                // reduced by it.
                int n = std::min(pick(1, 40), cols - 1 - col);
                for (int k = 0; k < n; ++k) {
                    // One character in four is a CP437 shade, line or block glyph, the rest
                    // printable ASCII, so no control byte gets in as text.
                    int c = pick(0, 3) == 0 ? pick(0xB0, 0xDF) : pick(0x20, 0x7E);
                    s += char(c);
                }
                if (n > 0) col += n;
                break;
            }
            case 7:
                // The reset comes before the line feed because on row 23 that scrolls, and the new
                // row must be blanked in default colours on both sides.
                s += "\x1b[0m\r\n";
                row = std::min(rows, row + 1);
                col = 1;
                break;
            case 8: s += "\x1b[0m\x1b[K"; break;
            case 9:
                // Clears in one of six such steps, about 1 in 60 overall, so that cells build up
                // between clears and there is something to compare.
                if (pick(0, 5) == 0) {
                    s += "\x1b[0m\x1b[2J\x1b[H";
                    row = col = 1;
                } else {
                    s += pick(0, 1) ? "\x1b[A" : "\x1b[C";
                    if (s.back() == 'A')
                        row = std::max(1, row - 1);
                    else
                        col = std::min(cols, col + 1);
                }
                break;
        }
    }
    return s;
}

TEST(AnsiAgainstVterm, CellsAndCursorAgree) {
    std::mt19937 rng(2026);
    for (int trial = 0; trial < 40; ++trial) {
        std::string stream = make_stream(rng, 300);
        test::ScreenMachine local;
        local_ansi_puts("\x1b[0m");
        cursor_move(1, 1);
        // Odd trials use the string entry point and even ones the byte entry point, so both are
        // held to libvterm.
        if (trial % 2) {
            local_ansi_puts(stream.c_str());
        } else {
            for (char c : stream) local_ansi_putc(c);
        }
        test::CallerScreen vt(rows, cols);
        vt.feed(stream);
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= cols; ++c) {
                // The local cell holds a CP437 byte and libvterm a Unicode code point, so the byte
                // is mapped first. ASSERT stops at the first difference, as one slip could
                // otherwise report up to 1840 cells.
                ASSERT_EQ(pc::cp437_to_unicode[local.ch(r, c)], vt.code_point(r, c))
                    << "case=trial " << trial << " row=" << r << " col=" << c;
                ASSERT_EQ(local.attr(r, c), vt.attribute(r, c))
                    << "case=trial " << trial << " row=" << r << " col=" << c;
            }
        }
        EXPECT_EQ(cursor_row(), vt.cursor_row()) << "case=trial " << trial;
        EXPECT_EQ(cursor_col(), vt.cursor_col()) << "case=trial " << trial;
    }
}

}  // namespace
