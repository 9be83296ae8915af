/*
 * Checks the video and keyboard BIOS and the timer tick as a DOS program meets them. Calls go in
 * through INT 10h, INT 16h and ports, and results are compared in registers, in video memory, in
 * the BIOS data area at segment 40h and in the adapter object, which must agree. int10() and
 * int16() take no machine, so a TestMachine has to be alive before they are used.
 */
#include <gtest/gtest.h>

#include "pc/core/pc.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/bios/video.h"
#include "support/test_machine.h"

namespace {

pc::Regs int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r{};
    r.x.ax = ax;
    r.x.bx = bx;
    r.x.cx = cx;
    r.x.dx = dx;
    pc::int86(0x10, &r, &r);
    return r;
}

pc::Config with_adapter(pc::Adapter a) {
    pc::Config c;
    c.adapter = a;
    return c;
}

TEST(Video, StartModeAndEgaAnswerPerAdapter) {
    struct Case {
        const char* name;
        pc::Adapter adapter;
        uint8_t mode;
        uint8_t ega_bl;
    } cases[] = {
        {"vga", pc::Adapter::vga, 3, 3},
        {"ega", pc::Adapter::ega, 3, 3},
        {"cga", pc::Adapter::cga, 3, 0x10},
        {"mda", pc::Adapter::mda, 7, 0x10},
    };
    for (const Case& c : cases) {
        test::TestMachine tm(with_adapter(c.adapter));
        pc::Regs r = int10(0x0F00);
        EXPECT_EQ(r.h.al, c.mode) << "case=" << c.name;
        EXPECT_EQ(r.h.ah, 80) << "case=" << c.name;
        // The EGA information call passes BL=10h. EGA and VGA replace it; CGA and MDA do not know
        // the call and leave BL as it was.
        EXPECT_EQ(int10(0x1200, 0x0010).h.bl, c.ega_bl) << "case=" << c.name;
    }
}

TEST(Video, SetModeClearsTheWindowAndKeepsBdaInStep) {
    test::TestMachine tm;
    pc::poke(0xB800, 0, 0x1F41);
    int10(0x0001);  // 40 columns
    EXPECT_EQ(int10(0x0F00).h.ah, 40);
    // The cell held an A with attribute 1Fh; setting the mode leaves a space with attribute 07h.
    EXPECT_EQ(pc::peek(0xB800, 0), 0x0720);
    int10(0x0003);
    // 40:49 holds the mode, and 40:65 the value last set for the mode control port.
    EXPECT_EQ(pc::peekb(0x40, 0x49), 3);
    EXPECT_EQ(pc::peekb(0x40, 0x65), 0x29);
    // A CGA cannot show mode 7: the request is ignored.
    test::TestMachine cga(with_adapter(pc::Adapter::cga));
    int10(0x0007);
    EXPECT_EQ(int10(0x0F00).h.al, 3);
}

TEST(Video, CursorPositionAndShapeRoundTrip) {
    test::TestMachine tm;
    // DH is the row, 0Ah or 10, and DL the column, 31h or 49. The BIOS data area keeps them the
    // other way round, column at 40:50 and row at 40:51.
    int10(0x0200, 0, 0, 0x0A31);
    int10(0x0100, 0, 0x0309);
    pc::Regs r = int10(0x0300);
    EXPECT_EQ(r.h.dh, 0x0A);
    EXPECT_EQ(r.h.dl, 0x31);
    EXPECT_EQ(r.h.ch, 3);
    EXPECT_EQ(r.h.cl, 9);
    EXPECT_EQ(pc::video_adapter(tm.machine).cursor().row, 0x0A);
    EXPECT_EQ(pc::peekb(0x40, 0x50), 0x31);
    EXPECT_EQ(pc::peekb(0x40, 0x51), 0x0A);
    // Bit 5 of CH, 20h, hides the cursor.
    int10(0x0100, 0, 0x2000);
    EXPECT_FALSE(pc::video_adapter(tm.machine).cursor().visible());
}

TEST(Video, TextBaseFollowsModeAndPage) {
    test::TestMachine vga;
    EXPECT_EQ(pc::video_adapter(vga.machine).text_base(), 0xB8000u);
    // Page 1 starts 1000h bytes after page 0. The change to mode 7 then gives exactly B0000h, so
    // the page offset is gone as well.
    int10(0x0501);
    EXPECT_EQ(pc::video_adapter(vga.machine).text_base(), 0xB9000u);
    int10(0x0007);
    EXPECT_EQ(pc::video_adapter(vga.machine).text_base(), 0xB0000u);
}

TEST(Video, RetraceBitsToggleSoWaitsEnd) {
    test::TestMachine tm(with_adapter(pc::Adapter::cga));
    bool seen_set[2] = {}, seen_clear[2] = {};
    // Programs loop on this port until a bit changes. The test does not advance the clock, so the
    // reads themselves must bring both bit 0 and bit 3 through set and clear within eight tries.
    for (int i = 0; i < 8; ++i) {
        uint8_t s = pc::inp(0x3DA);
        seen_set[0] |= (s & 1) != 0;
        seen_clear[0] |= (s & 1) == 0;
        seen_set[1] |= (s & 8) != 0;
        seen_clear[1] |= (s & 8) == 0;
    }
    EXPECT_TRUE(seen_set[0] && seen_clear[0] && seen_set[1] && seen_clear[1]);
    // 25h has bit 3, the display enable, clear. Writing the port directly leaves the copy at 40:65
    // alone, so that copy can switch the display on again.
    pc::outp(0x3D8, 0x25);
    EXPECT_FALSE(pc::video_adapter(tm.machine).display_enabled());
    pc::outp(0x3D8, pc::peekb(0x40, 0x65));
    EXPECT_TRUE(pc::video_adapter(tm.machine).display_enabled());
}

TEST(Video, TeletypeWritesAtTheCursorAndScrollsThePage) {
    test::TestMachine tm;
    pc::Video& v = pc::video_adapter(tm.machine);
    pc::poke(0xB800, 0, 0x4E00);
    v.teletype('A');
    EXPECT_EQ(pc::peek(0xB800, 0), 0x4E41) << "attribute kept";
    // The last cell of the page: writing there wraps the cursor and scrolls, so Z ends up in row
    // 23, column 79, at byte 23 * 160 + 158 = 3838.
    v.set_cursor(24, 79);
    v.teletype('Z');
    EXPECT_EQ(pc::peekb(0xB800, 23 * 160 + 158), 'Z') << "scrolled up one row";
    EXPECT_EQ(v.cursor().row, 24);
    EXPECT_EQ(v.cursor().col, 0);
    v.teletype('\b');
    v.teletype('\r');
    EXPECT_EQ(v.cursor().col, 0);
}

pc::Regs int16(uint8_t ah) {
    pc::Regs r{};
    r.h.ah = ah;
    pc::int86(0x16, &r, &r);
    return r;
}

TEST(Keyboard, PollSeesKeysInOrder) {
    test::TestMachine tm;
    // AH=01h only looks: a set zero flag means no key, and a key it reports stays queued until
    // AH=00h takes it.
    EXPECT_TRUE(int16(0x01).x.flags & pc::flag::zero);
    pc::key_queue(tm.machine).push(0x4400);
    pc::key_queue(tm.machine).push(0x1E61);
    pc::Regs r = int16(0x01);
    EXPECT_FALSE(r.x.flags & pc::flag::zero);
    EXPECT_EQ(r.x.ax, 0x4400);
    EXPECT_EQ(int16(0x00).x.ax, 0x4400);
    EXPECT_EQ(int16(0x00).x.ax, 0x1E61);
    EXPECT_TRUE(pc::key_queue(tm.machine).empty());
}

TEST(Keyboard, FullQueueDropsTheNewKey) {
    pc::KeyQueue q;
    // Pushes 1 up to the capacity; popping 1 after the refused 99 shows that the oldest key was
    // not overwritten.
    for (int i = 0; i < pc::KeyQueue::capacity; ++i) EXPECT_TRUE(q.push(uint16_t(i + 1)));
    EXPECT_FALSE(q.push(99));
    EXPECT_EQ(q.pop(), 1);
}

TEST(TimerTick, CountsAt18HzFromTheMachineClock) {
    test::TestMachine tm;
    uint32_t t0 = pc::peek(0, 0x46C) | uint32_t(pc::peek(0, 0x46E)) << 16;
    tm.clock.advance_ms(10'000);
    uint32_t t1 = pc::peek(0, 0x46C) | uint32_t(pc::peek(0, 0x46E)) << 16;
    // Ten seconds at about 18.2 ticks a second make 182.
    EXPECT_NEAR(double(t1 - t0), 182.0, 1.0);
}

}  // namespace
