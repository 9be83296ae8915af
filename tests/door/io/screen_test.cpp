/*
 * Checks the local text screen, its windows and cursor, and the keyboard reader against the
 * simulated hardware. Drawing calls are compared with video memory, where each cell is a character
 * byte followed by an attribute byte, and with the mode, cursor and display state of the video
 * adapter. Most drawing tests first fill the page with a pattern computed from row and column, so
 * a cell that moved, or changed when it should not, can be told from its neighbours. Rows and
 * columns count from 1, up to 25 and 80. Each case starts on a new machine, and screen_init must
 * run before anything is drawn.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "door/io/screen.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/bios/video.h"
#include "screen_fixture.h"

namespace {

using test::ScreenMachine;

pc::Config adapter(pc::Adapter a) {
    pc::Config c;
    c.adapter = a;
    return c;
}

void set_mode(uint8_t mode) {
    pc::Regs r{};
    // AH stays 0, the BIOS function that sets a mode; AL carries the mode number.
    r.x.ax = mode;
    pc::int86(0x10, &r, &r);
}

TEST(ScreenInit, ModeSegmentAndSnowHandling) {
    struct Case {
        const char* name;
        pc::Adapter adapter;
        int start_mode;  // -1: the adapter's own
        uint8_t mode;
        uint16_t segment;
    } cases[] = {
        {"vga mode 3", pc::Adapter::vga, -1, 3, 0xB800},
        {"vga mode 1 to 3", pc::Adapter::vga, 1, 3, 0xB800},
        {"vga mode 7 text at B000h", pc::Adapter::vga, 7, 7, 0xB000},
        {"mda", pc::Adapter::mda, -1, 7, 0xB000},
        {"cga", pc::Adapter::cga, -1, 3, 0xB800},
        {"cga mode 2 kept", pc::Adapter::cga, 2, 2, 0xB800},
    };
    for (const Case& c : cases) {
        test::TestMachine tm(adapter(c.adapter));
        // The mode has to be set before screen_init, whose result depends on it: mode 1 becomes 3,
        // while 2 and 7 stay.
        if (c.start_mode >= 0) set_mode(uint8_t(c.start_mode));
        screen_init();
        EXPECT_EQ(pc::video_adapter(tm.machine).mode(), c.mode) << "case=" << c.name;
        // Cell (1, 1) is at offset 0, so finding the character there shows which segment was
        // picked.
        screen_put_cell(1, 1, 'Q', 0x1E);
        EXPECT_EQ(tm.machine.memory.read8(pc::linear(c.segment, 0)), 'Q') << "case=" << c.name;
        EXPECT_EQ(screen_is_color(), c.mode == 3 ? 1 : 0) << "case=" << c.name;
    }
}

TEST(Screen, CgaBlockSwitchesTheDisplayOffAndBackOn) {
    test::TestMachine tm(adapter(pc::Adapter::cga));
    screen_init();
    uint64_t g = pc::video_adapter(tm.machine).generation();
    screen_fill(1, 1, 25, 80, 'x', 0x07);
    EXPECT_EQ(pc::video_adapter(tm.machine).generation(), g + 2) << "display off, then on";
    EXPECT_TRUE(pc::video_adapter(tm.machine).display_enabled());
    EXPECT_EQ(tm.machine.memory.read8(pc::linear(0xB800, 3998)), 'x');
    screen_put_string(3, 3, "snow");
    EXPECT_EQ(tm.machine.memory.read8(pc::linear(0xB800, 2 * 160 + 4)), 's');
    // Drawing has to leave interrupts on; with them off, the timer and keyboard would stall.
    EXPECT_TRUE(tm.machine.cpu.interrupts_enabled());
}

TEST(Screen, FillSaveRestoreRoundTrip) {
    ScreenMachine s;
    s.pattern();
    // Rows 3 to 7 and columns 4 to 13 make 5 by 10 cells of two bytes each.
    std::vector<uint8_t> saved(5 * 10 * 2);
    screen_save(3, 4, 7, 13, saved.data());
    EXPECT_EQ(saved[0], s.ch(3, 4));
    EXPECT_EQ(saved[1], s.attr(3, 4));
    screen_fill(3, 4, 7, 13, '#', 0x4F);
    EXPECT_EQ(s.ch(7, 13), '#');
    EXPECT_EQ(s.attr(5, 8), 0x4F);
    EXPECT_EQ(s.ch(7, 14), 'A' + (7 + 14) % 26) << "outside untouched";
    screen_restore(3, 4, 7, 13, saved.data());
    EXPECT_EQ(s.ch(7, 13), 'A' + (7 + 13) % 26);
    EXPECT_EQ(s.attr(7, 13), (7 * 7 + 13) & 0x7F);
}

// Source and destination share all but one row, so a copy in the wrong order would read rows it
// had already overwritten. Moving down, rows 1 to 22 land on 2 to 23; moving up, rows 2 to 23 land
// on 1 to 22.
TEST(Screen, MoveUpAndDownWithoutSmearing) {
    for (bool down : {false, true}) {
        ScreenMachine s;
        s.pattern();
        if (down) {
            screen_move(1, 1, 22, 80, 2, 1);
        } else {
            screen_move(2, 1, 23, 80, 1, 1);
        }
        for (int r = 1; r <= 22; ++r) {
            int dst = down ? r + 1 : r;
            int src = down ? r : r + 1;
            for (int c = 1; c <= 80; ++c) {
                ASSERT_EQ(s.ch(dst, c), 'A' + (src + c) % 26)
                    << "case=" << (down ? "down" : "up") << " row=" << dst;
                ASSERT_EQ(s.attr(dst, c), (src * 7 + c) & 0x7F);
            }
        }
        EXPECT_EQ(s.ch(24, 1), 'A' + 25 % 26) << "status rows untouched";
    }
}

TEST(Screen, MoveRightOverlapping) {
    ScreenMachine s;
    s.pattern();
    screen_move(5, 1, 5, 70, 5, 11);
    // Each cell holds what stood 10 columns to its left: column 11 gets the old column 1, 'A' + 6
    // = 'G'.
    for (int c = 11; c <= 80; ++c) ASSERT_EQ(s.ch(5, c), 'A' + (5 + c - 10) % 26) << c;
}

TEST(Screen, OutsideTheLimitsDrawsNothing) {
    struct Case {
        const char* name;
        int top, left, bottom, right;
    } cases[] = {
        {"row 0", 0, 1, 3, 10}, {"row 26", 20, 1, 26, 10},   {"col 81", 1, 70, 3, 81},
        {"col 0", 1, 0, 3, 10}, {"empty rows", 5, 1, 4, 10}, {"empty cols", 5, 10, 6, 9},
    };
    for (const Case& c : cases) {
        ScreenMachine s;
        s.pattern();
        std::vector<uint8_t> before(4000), after(4000);
        screen_save(1, 1, 25, 80, before.data());
        screen_fill(c.top, c.left, c.bottom, c.right, '#', 0x4F);
        screen_move(c.top, c.left, c.bottom, c.right, 1, 1);
        // Now the source is valid and the target is not: 10 columns from column 75 would end at
        // 84.
        screen_move(1, 1, 3, 10, c.top, c.left < 1 ? 0 : 75);
        // A save that went ahead would overrun this: the area reaching row 26 has 7 rows of 10
        // cells, 140 bytes.
        uint8_t scratch[8] = {};
        screen_save(c.top, c.left, c.bottom, c.right, scratch);
        screen_box(c.top, c.left, c.bottom, c.right, 1, 0x1F);
        screen_put_cell(c.top == 0 ? 0 : 26, 1, '#', 0x4F);
        screen_save(1, 1, 25, 80, after.data());
        EXPECT_EQ(before, after) << "case=" << c.name;
    }
}

TEST(Screen, PutStringKeepsAttributesAndWraps) {
    ScreenMachine s;
    s.pattern();
    screen_put_string(2, 78, "hello");
    EXPECT_EQ(s.text(2, 78, 3), "hel");
    EXPECT_EQ(s.text(3, 1, 2), "lo");
    for (int c = 78; c <= 80; ++c) EXPECT_EQ(s.attr(2, c), (2 * 7 + c) & 0x7F);
    EXPECT_EQ(s.attr(3, 1), (3 * 7 + 1) & 0x7F);
}

TEST(Screen, PutStringAndCenterClipAtThePage) {
    ScreenMachine s;
    s.pattern();
    // The pattern puts 'C' here, so a string that wrapped to the top of the page would show as a
    // '9'.
    uint8_t before_1_1 = s.ch(1, 1);
    std::string huge(400, '9');
    screen_put_string(25, 70, huge.c_str());
    EXPECT_EQ(s.text(25, 70, 11), std::string(11, '9'));
    EXPECT_EQ(s.ch(1, 1), before_1_1) << "nothing past row 25, column 80";
    // Centring 19 characters on column 5 would start left of column 1, so the text begins at
    // column 1 instead. The shorter text below starts at 40 - 4 / 2 = 38.
    screen_center(10, 5, "a long centred text");
    EXPECT_EQ(s.text(10, 1, 19), "a long centred text");
    screen_center(12, 40, "abcd");
    EXPECT_EQ(s.text(12, 38, 4), "abcd");
}

TEST(Screen, BoxesAndWindowDrawStyles) {
    struct Case {
        const char* name;
        int style;
        uint8_t corner, horizontal, vertical;
    } cases[] = {
        {"double", 0, 201, 205, 186},
        {"single", 1, 218, 196, 179},
        {"none", 2, ' ', ' ', ' '},
        {"single 3", 3, 218, 196, 179},
    };
    for (const Case& c : cases) {
        ScreenMachine s;
        window_draw(5, 10, 9, 30, 0x1F, c.style);
        EXPECT_EQ(s.ch(5, 10), c.corner) << "case=" << c.name;
        EXPECT_EQ(s.ch(5, 20), c.horizontal) << "case=" << c.name;
        EXPECT_EQ(s.ch(7, 30), c.vertical) << "case=" << c.name;
        EXPECT_EQ(s.ch(7, 20), ' ') << "case=" << c.name;
        EXPECT_EQ(s.attr(9, 30), 0x1F) << "case=" << c.name;
    }
    ScreenMachine s;
    // The smallest box with an inside shows all four corners and one cell of every edge.
    screen_box(1, 1, 3, 3, 1, 0x07);
    EXPECT_EQ(s.text(1, 1, 3), "\xDA\xC4\xBF");
    EXPECT_EQ(s.text(2, 1, 3), "\xB3 \xB3");
    EXPECT_EQ(s.text(3, 1, 3), "\xC0\xC4\xD9");
}

TEST(Window, OpenCloseRestoresAreaAndCursor) {
    // A zero attribute opens the window without drawing it; the cursor handling and the restore
    // are the same as for 0x1F.
    for (int attr : {0x1F, 0}) {
        ScreenMachine s;
        s.pattern();
        cursor_move(12, 34);
        std::vector<uint8_t> before(4000), after(4000);
        screen_save(1, 1, 25, 80, before.data());
        Window* w = window_open(4, 5, 10, 40, attr, 1);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(cursor_row(), 4);
        EXPECT_EQ(cursor_col(), 5);
        EXPECT_EQ(cursor_visible(), 0);
        if (attr) {
            EXPECT_EQ(s.ch(4, 5), 218);
        } else {
            EXPECT_EQ(s.ch(4, 5), before[(3 * 80 + 4) * 2]) << "attribute 0 draws nothing";
        }
        EXPECT_EQ(window_close(w), nullptr);
        screen_save(1, 1, 25, 80, after.data());
        EXPECT_EQ(before, after) << "attr=" << attr;
        EXPECT_EQ(cursor_row(), 12);
        EXPECT_EQ(cursor_col(), 34);
        EXPECT_EQ(cursor_visible(), 1);
    }
    EXPECT_EQ(window_close(nullptr), nullptr);
}

TEST(Cursor, HideShowRestoresTheShapeInForce) {
    ScreenMachine s;
    pc::Regs r{};
    r.x.ax = 0x0100;
    r.x.cx = 0x0309;
    pc::int86(0x10, &r, &r);
    cursor_hide();
    EXPECT_EQ(cursor_visible(), 0);
    // Bit 5 of the start line turns the hardware cursor off.
    EXPECT_EQ(pc::video_adapter(s.tm.machine).cursor().start_line, 0x20);
    cursor_show();
    EXPECT_EQ(pc::video_adapter(s.tm.machine).cursor().start_line, 3);
    EXPECT_EQ(pc::video_adapter(s.tm.machine).cursor().end_line, 9);
    cursor_set_shape(0, 13);
    EXPECT_EQ(pc::video_adapter(s.tm.machine).cursor().end_line, 13);
    cursor_move(25, 80);
    EXPECT_EQ(cursor_row(), 25);
    EXPECT_EQ(cursor_col(), 80);
}

TEST(Keys, BiosPairsBecomeKeyValues) {
    struct Case {
        const char* name;
        // The high byte is the scan code, the low byte the character. With a zero low byte the key
        // value is 256 plus the scan code: F10 has 0x44, so 256 + 68 = 324. Otherwise the low byte
        // is the value, as for 'a'.
        uint16_t bios;
        int value;
    } cases[] = {
        {"F10", 0x4400, 324},        {"ALT+D", 0x2000, 288}, {"HOME", 0x4700, 327},
        {"F1", 0x3B00, 315},         {"a", 0x1E61, 'a'},     {"Enter", 0x1C0D, 13},
        {"box glyph", 0x00C4, 0xC4},
    };
    for (const Case& c : cases) {
        ScreenMachine s;
        EXPECT_EQ(key_pressed(), 0) << "case=" << c.name;
        pc::key_queue(s.tm.machine).push(c.bios);
        EXPECT_EQ(key_pressed(), 1) << "case=" << c.name;
        EXPECT_EQ(key_read(), c.value) << "case=" << c.name;
        EXPECT_EQ(key_pressed(), 0) << "case=" << c.name;
    }
}

}  // namespace
