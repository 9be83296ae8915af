// The local interpreter against libvterm (an ANSI renderer nobody here
// wrote) on streams of the subset both understand alike: SGR colours, CUP,
// ED 2, EL, cursor moves and scrolling in rows 1-23.
#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "door/io/ansi.h"
#include "pc/host/cp437.h"
#include "screen_fixture.h"

namespace {

constexpr int rows = 23, cols = 80;

struct Oracle {
    VTerm* vt = vterm_new(rows, cols);
    VTermScreen* screen = nullptr;
    Oracle() {
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
    }
    ~Oracle() { vterm_free(vt); }
    // CP437 bytes in, as UTF-8: libvterm would read 80h-9Fh as C1 controls.
    void feed(const std::string& cp437) {
        std::string utf8;
        for (unsigned char c : cp437) {
            char buf[4];
            if (c < 0x20 || c == 0x7F) {
                utf8 += char(c);
            } else {
                utf8.append(buf, pc::utf8_encode(pc::cp437_to_unicode[c], buf));
            }
        }
        vterm_input_write(vt, utf8.data(), utf8.size());
    }
    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c);
        return c;
    }
    VTermPos cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
        return p;
    }
};

int ibm_colour(const VTermColor& c, bool is_fg) {
    static constexpr int ansi_to_ibm[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (is_fg && VTERM_COLOR_IS_DEFAULT_FG(&c)) return 7;
    if (!is_fg && VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
    if (!VTERM_COLOR_IS_INDEXED(&c)) return -1;
    return ansi_to_ibm[c.indexed.idx & 7] | (c.indexed.idx & 8);
}

// Streams whose every step both renderers take alike: text never reaches
// column 80 (libvterm defers the wrap), erasing and new lines happen in the
// default colours (libvterm erases in the current background).
std::string make_stream(std::mt19937& rng, int steps) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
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
                if (dir == 0) row = std::max(1, row - n);
                if (dir == 1) row = std::min(rows, row + n);
                if (dir == 2) col = std::min(cols, col + n);
                if (dir == 3) col = std::max(1, col - n);
                break;
            }
            case 2: case 3: {
                std::string sgr = "\x1b[";
                int n = pick(1, 4);
                for (int k = 0; k < n; ++k) {
                    static constexpr int codes[] = {0, 1, 5, 30, 31, 32, 33, 34, 35, 36, 37,
                                                    40, 41, 42, 43, 44, 45, 46, 47};
                    if (k) sgr += ";";
                    sgr += std::to_string(codes[pick(0, 18)]);
                }
                s += sgr + "m";
                break;
            }
            case 4: case 5: case 6: {
                int n = std::min(pick(1, 40), cols - 1 - col);
                for (int k = 0; k < n; ++k) {
                    int c = pick(0, 3) == 0 ? pick(0xB0, 0xDF) : pick(0x20, 0x7E);
                    s += char(c);
                }
                if (n > 0) col += n;
                break;
            }
            case 7:
                s += "\x1b[0m\r\n";
                row = std::min(rows, row + 1);
                col = 1;
                break;
            case 8:
                s += "\x1b[0m\x1b[K";
                break;
            case 9:
                if (pick(0, 5) == 0) {
                    s += "\x1b[0m\x1b[2J\x1b[H";
                    row = col = 1;
                } else {
                    s += pick(0, 1) ? "\x1b[A" : "\x1b[C";
                    if (s.back() == 'A') row = std::max(1, row - 1);
                    else col = std::min(cols, col + 1);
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
        if (trial % 2) {
            local_ansi_puts(stream.c_str());
        } else {
            for (char c : stream) local_ansi_putc(c);
        }
        Oracle vt;
        vt.feed(stream);
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= cols; ++c) {
                VTermScreenCell cell = vt.cell(r, c);
                char32_t want = cell.chars[0] ? cell.chars[0] : U' ';
                ASSERT_EQ(pc::cp437_to_unicode[local.ch(r, c)], want)
                    << "case=trial " << trial << " row=" << r << " col=" << c;
                int fg = ibm_colour(cell.fg, true) | (cell.attrs.bold ? 8 : 0);
                int bg = ibm_colour(cell.bg, false) | (cell.attrs.blink ? 8 : 0);
                ASSERT_EQ(local.attr(r, c), (bg << 4) | fg)
                    << "case=trial " << trial << " row=" << r << " col=" << c;
            }
        }
        VTermPos p = vt.cursor();
        EXPECT_EQ(cursor_row(), p.row + 1) << "case=trial " << trial;
        EXPECT_EQ(cursor_col(), p.col + 1) << "case=trial " << trial;
    }
}

}  // namespace
