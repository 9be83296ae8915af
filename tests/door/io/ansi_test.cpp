/*
 * Drives the local ANSI interpreter with text, control bytes and escape sequences, then reads back
 * the cells, attributes, cursor and colours. The first tests are tables of exact cases. The later
 * ones feed seeded random input and check what must hold for it: the cursor stays in rows 1 to 23,
 * status rows 24 and 25 keep their cells, and splitting the input changes nothing. The interpreter
 * and the cursor are reached through free functions that take no machine, so the results of one
 * run are copied out before another machine is built.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "door/io/ansi.h"
#include "screen_fixture.h"

namespace {

using test::ScreenMachine;

// A fresh window: grey on black, cursor home, nothing half-read.
struct AnsiMachine : ScreenMachine {
    // The form feed clears only the 23-row window, so rows 24 and 25 are filled directly. Their
    // '=' in 0x70 differs from anything a clear leaves, which makes a stray write or scroll there
    // visible.
    AnsiMachine() {
        feed("\x1b[0m\x0c");
        screen_fill(24, 1, 25, 80, '=', 0x70);
    }
    // Goes one byte at a time by the string's length, so a NUL in the bytes would be fed too,
    // whereas local_ansi_puts ends at it.
    void feed(const std::string& bytes) {
        for (char c : bytes) local_ansi_putc(c);
    }
    int row() const { return cursor_row(); }
    int col() const { return cursor_col(); }
};

// Each kind of byte and sequence, bytes in, cells out: the screen row the
// cursor starts on (filled with dots, from column 10), and where it ends.
TEST(Ansi, EachKindOfByteAndSequence) {
    const std::string ten_dots(10, '.');
    struct Case {
        const char* name;
        std::string bytes;
        std::string row5;  // columns 10-19 of row 5 afterwards
        int row, col;
    } cases[] = {
        {"BEL draws nothing", "AB\aC", "ABC.......", 5, 13},
        {"BS moves left", "AB\bC", "AC........", 5, 12},
        {"DEL moves left",
         "AB\x7f"
         "C",
         "AC........", 5, 12},
        {"TAB spaces to a column 1 modulo 8", "A\tB", "A      B..", 5, 18},
        {"LF is a new line", "A\nB", "A.........", 6, 2},
        {"CR to column 1", "A\rB", "A.........", 5, 2},
        {"FF clears the window",
         "A\x0c"
         "B",
         "          ", 1, 2},
        {"control glyphs and high bytes drawn", "\x01\xDB", "\x01\xDB........", 5, 12},
        {"ESC and a letter: both drawn", "\x1bx", "\x1bx........", 5, 12},
        {"ESC ESC and a letter: all drawn", "\x1b\x1bx", "\x1b\x1bx.......", 5, 13},
        {"bare final performed", "AB\x1b[D\x1b[KC", "AC        ", 5, 12},
        {"bare ; dropped", "\x1b[;X", "X.........", 5, 11},
        {"bare m dropped", "\x1b[mX", "X.........", 5, 11},
        {"bare J dropped", "\x1b[JX", "X.........", 5, 11},
        {"bare ? dropped", "\x1b[?X", "X.........", 5, 11},
        {"parameters performed", "\x1b[2DX", "..........", 5, 9},
        {"K with parameters dropped", "\x1b[2KX", "X.........", 5, 11},
        {"f dropped", "\x1b[5;5fX", "X.........", 5, 11},
        {"s with parameters dropped", "\x1b[1sX", "X.........", 5, 11},
        // The buffer holds 255: ESC, [ and 252 parameters, then the sequence
        // is dropped and what follows is text again.
        {"parameters past the buffer", "\x1b[" + std::string(253, '1') + "mX", "mX........", 5, 12},
    };
    for (const Case& c : cases) {
        AnsiMachine a;
        // Dots tell untouched cells from written or erased ones. In the TAB case A lands in column
        // 10, the tab writes spaces over 11 to 16, B lands in 17 and the cursor ends in 18.
        screen_fill(5, 1, 5, 80, '.', 0x07);
        cursor_move(5, 10);
        a.feed(c.bytes);
        // Only columns 10 to 19 are sampled. After ESC[2D the X is drawn in column 8, so the row
        // reads as all dots and the final column, 9, is what proves the move.
        EXPECT_EQ(a.text(5, 10, 10), c.row5) << "case=" << c.name;
        EXPECT_EQ(a.row(), c.row) << "case=" << c.name;
        EXPECT_EQ(a.col(), c.col) << "case=" << c.name;
    }
}

TEST(Ansi, SequencesMoveTheCursor) {
    // The huge counts guard against 16-bit wrapping: 65537 cut to 16 bits would be 1 and move up
    // from row 20 to 19 instead of 1, and 40000 would turn negative and move up instead of down.
    // Row clamping stops at 23, the window's last row, not at 25. A tab from column 75 has its
    // next stop at 81, past the edge, so it ends at the start of the next row.
    struct Case {
        const char* name;
        int start_row, start_col;
        const char* bytes;
        int row, col;
    } cases[] = {
        {"CUP", 1, 1, "\x1b[10;50H", 10, 50},
        {"CUP clamps", 1, 1, "\x1b[30;90H", 23, 80},
        {"CUP row only", 3, 3, "\x1b[5H", 5, 1},
        {"CUP F", 3, 3, "\x1b[7;8F", 7, 8},
        {"CUP 0", 3, 3, "\x1b[0;0H", 1, 1},
        {"CUP bare", 9, 9, "\x1b[H", 1, 1},
        {"CUP dropped", 9, 9, "\x1b[5;H", 9, 9},
        {"f is no CUP", 9, 9, "\x1b[5;5f", 9, 9},
        {"up at row 1", 1, 5, "\x1b[A", 1, 5},
        {"left at col 1", 5, 1, "\x1b[D", 5, 1},
        {"up 3", 10, 10, "\x1b[3A", 7, 10},
        {"down 0", 10, 10, "\x1b[0B", 10, 10},
        {"right", 10, 10, "\x1b[C\x1b[5C", 10, 16},
        {"down huge moves down", 5, 5, "\x1b[40000B", 23, 5},
        {"right huge", 5, 5, "\x1b[99999999999999C", 5, 80},
        {"up huge", 20, 5, "\x1b[65537A", 1, 5},
        {"save restore", 4, 6, "\x1b[s\x1b[20;20H\x1b[u", 4, 6},
        {"6n is restore", 4, 6, "\x1b[s\x1b[20;20H\x1b[6n", 4, 6},
        {"5n does nothing", 4, 6, "\x1b[5n", 4, 6},
        {"tab from 1", 2, 1, "\t", 2, 9},
        {"tab from 9", 2, 9, "\t", 2, 17},
        {"tab from 75", 2, 75, "\t", 3, 1},
        {"BS wraps up", 5, 1, "\b", 4, 80},
        {"BS at home", 1, 1, "\x7f", 1, 1},
        {"LF is newline", 5, 7, "\n", 6, 1},
        {"CR", 5, 7, "\r", 5, 1},
        {"wrap at 80", 5, 80, "x", 6, 1},
    };
    for (const Case& c : cases) {
        AnsiMachine a;
        // Must follow the constructor, whose form feed sends the cursor home.
        cursor_move(c.start_row, c.start_col);
        a.feed(c.bytes);
        EXPECT_EQ(a.row(), c.row) << "case=" << c.name;
        EXPECT_EQ(a.col(), c.col) << "case=" << c.name;
    }
}

TEST(Ansi, Colours) {
    // Colours are in PC order, not ANSI order: SGR 31 is red, PC colour 4. Bright adds 8 to the
    // foreground and blink adds 8 to the background, so 5;1;35;40 gives 13 on 8. An empty
    // parameter counts as 0: in 1;31;;32 it resets the bright bit before 32 sets green, giving 2
    // and not 10.
    struct Case {
        const char* name;
        const char* bytes;
        int fg, bg;
    } cases[] = {
        {"bright kept", "\x1b[1m\x1b[30;41m", 8, 4},
        {"yellow on black", "\x1b[0;1;33;40m", 14, 0},
        {"blink bright magenta", "\x1b[0;5;1;35;40m", 13, 8},
        {"empty is reset", "\x1b[1;31;;32m", 2, 0},
        {"trailing ; is reset", "\x1b[1;31;m", 7, 0},
        {"unknown codes", "\x1b[34;4;7;22;39;49m", 1, 0},
        {"huge code", "\x1b[32;99999m", 2, 0},
        {"many params",
         "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;36m", 11, 0},
        {"ESC[m dropped", "\x1b[32m\x1b[m", 2, 0},
    };
    for (const Case& c : cases) {
        AnsiMachine a;
        a.feed(c.bytes);
        EXPECT_EQ(local_ansi_fg(), c.fg) << "case=" << c.name;
        EXPECT_EQ(local_ansi_bg(), c.bg) << "case=" << c.name;
        a.feed("A");
        // The drawn cell must carry the same colours as the accessors report, background in the
        // high four bits: 13 on 8 is 0x8D.
        EXPECT_EQ(a.attr(1, 1), (c.bg << 4) | c.fg) << "case=" << c.name;
    }
    // Covers all 256 attributes. For 0x9E the codes are 0, 1, 5, 33 and 44: low bits 6 map to ANSI
    // 3, background bits 1 map to ANSI 4. The table swaps the red and blue bits, which is where
    // the two orders differ.
    for (int a = 0; a < 256; ++a) {
        // An attribute spelt as SGR the way the door sends it comes back whole.
        static constexpr int ansi_of[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        // The reset has to come first, since code 0 after the others would wipe the bright and
        // blink bits.
        int v = kit::sgr_to_attr(0, 0);
        if (a & 0x08) v = kit::sgr_to_attr(v, 1);
        if (a & 0x80) v = kit::sgr_to_attr(v, 5);
        v = kit::sgr_to_attr(v, 30 + ansi_of[a & 7]);
        v = kit::sgr_to_attr(v, 40 + ansi_of[(a >> 4) & 7]);
        ASSERT_EQ(v, a) << "attr=" << a;
    }
}

TEST(Ansi, ClearsKeepTheStatusLine) {
    for (const char* bytes : {"\x1b[2J", "\x0c"}) {
        AnsiMachine a;
        // Leaves a non-default colour and a cursor away from home, so that the blank in attribute
        // 7 and the cursor at 1,1 can only come from the clear.
        a.feed("\x1b[1;44mxyz\x1b[5;5H");
        a.feed(bytes);
        EXPECT_EQ(a.ch(1, 1), ' ') << bytes;
        EXPECT_EQ(a.attr(1, 1), 0x07) << "cleared in attribute 7";
        EXPECT_EQ(a.ch(24, 1), '=');
        EXPECT_EQ(a.attr(25, 80), 0x70);
        EXPECT_EQ(a.row(), 1);
        EXPECT_EQ(a.col(), 1);
    }
    AnsiMachine a;
    a.feed("abc\x1b[3J\x1b[0K");
    EXPECT_EQ(a.text(1, 1, 3), "abc") << "only ESC[2J clears; ESC[0K is dropped";
}

TEST(Ansi, EraseToEndOfRow) {
    AnsiMachine a;
    // Red is still the current colour when the row is erased, yet the blanks must be 0x07. Erasing
    // starts at the cursor's own column, 3, and leaves the cursor there.
    a.feed("\x1b[31mabcdef\x1b[1;3H\x1b[K");
    EXPECT_EQ(a.text(1, 1, 6), "ab    ");
    EXPECT_EQ(a.attr(1, 4), 0x07);
    EXPECT_EQ(a.col(), 3);
}

TEST(Ansi, LineFeedOnRow23ScrollsTheWindowOnly) {
    AnsiMachine a;
    // The line feed finds the cursor on row 23, so rows 1 to 23 move up by one: "bottom" goes to
    // row 22, row 23 is blanked and "top" is lost.
    a.feed("top\x1b[23;1Hbottom\n");
    EXPECT_EQ(a.text(22, 1, 6), "bottom");
    EXPECT_EQ(a.text(23, 1, 6), "      ");
    EXPECT_EQ(a.ch(24, 1), '=');
    EXPECT_EQ(a.row(), 23);
    a.feed("\x1b[1;1H");
    EXPECT_NE(a.text(1, 1, 3), "top");
}

TEST(Ansi, CursorBelowTheWindowScrollsAndRepairsStatusRows) {
    AnsiMachine a;
    a.feed("\x1b[23;1Hlast");
    // Placed directly, because a CUP sequence is clamped to row 23 and could never get here.
    cursor_move(25, 10);
    // Drawing from below the window first scrolls it by one row, then puts the x at the start of
    // row 23. The status rows are refilled with blanks in 0x70, so the '=' is gone afterwards.
    a.feed("x");
    EXPECT_EQ(a.text(22, 1, 4), "last");
    EXPECT_EQ(a.ch(23, 1), 'x');
    EXPECT_EQ(a.attr(24, 1), 0x70);
    EXPECT_EQ(a.ch(24, 1), ' ');
}

TEST(Ansi, EscapeOddities) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* row1;
    } cases[] = {
        {"ESC x", "\x1bx", "\x1bx"},
        {"ESC ESC [2J", "ab\x1b\x1b[2J", " "},
        {"wrap on", "\x1b[?7h", "7h"},
        {"glyphs", "\x01\x7e\xdb", "\x01\x7e\xdb"},
    };
    for (const Case& c : cases) {
        AnsiMachine a;
        a.feed(c.bytes);
        std::string want = c.row1;
        // Compares only as many cells as the case expects. For ESC ESC [2J that is a single blank,
        // enough to show that the "ab" drawn before it was cleared.
        EXPECT_EQ(a.text(1, 1, int(want.size())), want) << "case=" << c.name;
    }
    AnsiMachine a;
    a.feed("\x1b\x1b[2J");
    EXPECT_EQ(a.row(), 1);
}

TEST(Ansi, OverlongSequenceIsAbandoned) {
    AnsiMachine a;
    a.feed("\x1b[" + std::string(300, '1'));
    // 252 digits fill the buffer, the 253rd abandons, 47 are drawn.
    EXPECT_EQ(a.text(1, 1, 47), std::string(47, '1'));
    // The digit that overflows the buffer is itself lost: 300 - 252 - 1 = 47 digits drawn, and the
    // cursor waits in column 48.
    EXPECT_EQ(a.ch(1, 48), ' ');
    EXPECT_EQ(a.col(), 48);
}

TEST(Ansi, PutsAgreesWithPutcWhereverTheStringsSplit) {
    // Several pieces end inside a sequence: "\x1b[", "31", ";4" and "4m" only together make the
    // colour change 31;44. The interpreter must therefore keep its half-read state from one call
    // to the next.
    std::vector<std::string> pieces = {
        "\x1b[1;33;44mHi\x1b[5;70Hwrapping past the edge\tx\x1b[2A\x1b[3D!\x1b[0m\r\nok",
        "\x1b[" + std::string(100, '7') + "m\x1b[" + std::string(300, '1') + "after",
        "\x1b[;5H\x1b[5;H\x1b\x1b[2J\x1b[?7h\x1b[12;40H\x1b[s\x1b[1;1H\x1b[u*\x1b[",
        "31",
        ";4",
        "4m split \x1b",
        "[",
        "K\x1b[10B\x1b[23;1H\n\n\x08\x7f\x0c\x1b[99999D#",
    };
    AnsiMachine one;
    for (const std::string& p : pieces)
        for (char c : p) local_ansi_putc(c);
    // 25 rows of 80 cells, a character and an attribute byte each: 4000 bytes.
    std::vector<uint8_t> by_putc(4000);
    screen_save(1, 1, 25, 80, by_putc.data());
    // Taken before the second machine is built, since its constructor resets the colours and homes
    // the cursor that these calls read.
    int row = one.row(), col = one.col(), fg = local_ansi_fg(), bg = local_ansi_bg();
    AnsiMachine two;
    for (const std::string& p : pieces) local_ansi_puts(p.c_str());
    std::vector<uint8_t> by_puts(4000);
    screen_save(1, 1, 25, 80, by_puts.data());
    EXPECT_EQ(by_putc, by_puts);
    EXPECT_EQ(two.row(), row);
    EXPECT_EQ(two.col(), col);
    EXPECT_EQ(local_ansi_fg(), fg);
    EXPECT_EQ(local_ansi_bg(), bg);
}

TEST(Ansi, BellGoesToStandardOutput) {
    AnsiMachine a;
    // Drops whatever the setup printed, so the output must be exactly the one bell.
    a.tm.console.output.clear();
    a.feed("\a");
    EXPECT_EQ(a.tm.console.output, "\a");
    EXPECT_EQ(a.col(), 1);
}

}  // namespace

namespace {

TEST(Ansi, GarbageKeepsTheCursorInTheWindowAndTheStatusRows) {
    // A fixed seed gives the same junk on every run, so a failing trial number can be reproduced.
    std::mt19937 rng(1954);
    for (int trial = 0; trial < 20; ++trial) {
        AnsiMachine a;
        std::vector<uint8_t> status(2 * 80 * 2), after(2 * 80 * 2);
        screen_save(24, 1, 25, 80, status.data());
        std::string junk;
        for (int i = 0; i < 4000; ++i) {
            // Mostly sequence bytes, so that odd sequences are common.
            static constexpr char alphabet[] =
                "\x1b[;0123456789ABCDHFJKmnsu?f\r\n\t\b\x7f\x07\x0c x";
            // Three bytes in four come from the alphabet, the rest are any value. The - 1 leaves
            // out the literal's closing NUL.
            junk += rng() % 4 ? alphabet[rng() % (sizeof alphabet - 1)] : char(rng());
        }
        a.tm.console.output.clear();
        // The cut is at most 3999, so both entry points share one stream, often with a sequence
        // open between them.
        size_t cut = rng() % junk.size();
        for (size_t i = 0; i < cut; ++i) local_ansi_putc(junk[i]);
        std::string rest = junk.substr(cut);
        for (size_t at = 0; at < rest.size();) {
            // local_ansi_puts takes a C string, so the rest is handed over in runs between NULs,
            // and the NULs themselves are skipped.
            size_t end = rest.find('\0', at);
            if (end == std::string::npos) end = rest.size();
            local_ansi_puts(rest.substr(at, end - at).c_str());
            at = end + 1;
        }
        EXPECT_GE(a.row(), 1) << "case=trial " << trial;
        EXPECT_LE(a.row(), 23) << "case=trial " << trial;
        EXPECT_GE(a.col(), 1) << "case=trial " << trial;
        EXPECT_LE(a.col(), 80) << "case=trial " << trial;
        screen_save(24, 1, 25, 80, after.data());
        EXPECT_EQ(status, after) << "case=trial " << trial;
        local_ansi_puts("\x1b[0m");
    }
}

}  // namespace

namespace {

// Any input gives the same screen, cursor and colours fed whole, a byte at a
// time, or in random pieces: a sequence may be split anywhere.
TEST(Ansi, SplitAnywhereGivesTheSameScreen) {
    std::mt19937 rng(6502);
    static constexpr char alphabet[] = "\x1b[;0123456789ABCDHFJKmnsu?f\r\n\t\b\x7f\x07\x0c xy\xDB";
    for (int trial = 0; trial < 30; ++trial) {
        // Anywhere on the page, past the window's edges too (others may leave
        // the cursor there); from an edge, short enough that what the start
        // drew is still on the screen at the end.
        static constexpr int edges[][2] = {{1, 81}, {7, 82}, {23, 90}, {24, 1}, {25, 85}, {23, 80}};
        // The first six trials take the listed edge positions; the other 24 start at random, up to
        // column 90.
        const bool at_edge = trial < int(std::size(edges));
        const int start_row = at_edge ? edges[trial][0] : 1 + int(rng() % 25);
        const int start_col = at_edge ? edges[trial][1] : 1 + int(rng() % 90);
        std::string input = trial % 2 == 0 ? "text first " : "";
        for (int i = 0; i < (at_edge ? 12 : 3000); ++i) {
            // Well-formed sequences often, garbage and NULs now and then.
            int r = int(rng() % 10);
            // Three in ten are whole H or m sequences, whose numbers may exceed the window or be
            // 0; five in ten are alphabet bytes; two in ten are any byte, NUL included.
            if (r < 3) {
                input += "\x1b[" + std::to_string(rng() % 50) + ";" + std::to_string(rng() % 90) +
                         "Hm"[rng() % 2];
            } else if (r < 8) {
                input += alphabet[rng() % (sizeof alphabet - 1)];
            } else {
                input += char(rng());
            }
        }
        struct Outcome {
            std::vector<uint8_t> screen = std::vector<uint8_t>(4000);
            int row = 0, col = 0, fg = 0, bg = 0;
            bool operator==(const Outcome&) const = default;
        };
        // Runs the input on a new machine from the same start: 0 feeds it whole, 1 byte by byte,
        // anything else in random pieces of 1 to 70 bytes.
        auto feed = [&](int how) {
            AnsiMachine a;
            local_ansi_puts("\x1b[s");  // the saved place too starts at home
            // Comes after the save, so that a restore in the input goes home and not to the
            // starting position.
            cursor_move(start_row, start_col);
            if (how == 0) {
                local_ansi_write(input.data(), input.size());
            } else if (how == 1) {
                for (char c : input) local_ansi_putc(c);
            } else {
                for (size_t at = 0; at < input.size();) {
                    size_t n = std::min(input.size() - at, size_t(1 + rng() % 70));
                    local_ansi_write(input.data() + at, n);
                    at += n;
                }
            }
            Outcome o;
            screen_save(1, 1, 25, 80, o.screen.data());
            o.row = a.row();
            o.col = a.col();
            o.fg = local_ansi_fg();
            o.bg = local_ansi_bg();
            // Must come after the outcome is recorded, because the reset changes the colours being
            // compared.
            local_ansi_puts("\x1b[0m");
            return o;
        };
        Outcome whole = feed(0);
        EXPECT_TRUE(feed(1) == whole)
            << "case=per byte, trial " << trial << " from " << start_row << "," << start_col;
        EXPECT_TRUE(feed(2) == whole)
            << "case=random pieces, trial " << trial << " from " << start_row << "," << start_col;
    }
}

}  // namespace
