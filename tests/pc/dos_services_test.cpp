/*
 * Checks DOS-level services the way a program reaches them: call() loads AX with the function,
 * raises the interrupt and hands back the registers for the test to compare. Machine settings and
 * the start time are fixed when each TestMachine is built.
 */
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "support/test_machine.h"

namespace {

pc::Regs call(int intno, uint16_t ax) {
    pc::Regs r{};
    r.x.ax = ax;
    pc::int86(intno, &r, &r);
    return r;
}

TEST(DosServices, ShareInstallationCheck) {
    struct Case {
        const char* name;
        bool share;
        uint8_t al;
    } cases[] = {{"SHARE", true, 0xFF}, {"no SHARE", false, 0x00}};
    for (const auto& c : cases) {
        pc::Config config;
        config.share = c.share;
        test::TestMachine tm{config};
        EXPECT_EQ(call(0x2F, 0x1000).h.al, c.al) << "case=" << c.name;
    }
}

TEST(DosServices, DateAndTimeFromTheDosClock) {
    test::TestMachine tm{{}, pc::local_time_ns(2026, 12, 24, 23, 59, 58)};
    pc::Regs t = call(0x21, 0x2C00);
    EXPECT_EQ(t.h.ch, 23);
    EXPECT_EQ(t.h.cl, 59);
    EXPECT_EQ(t.h.dh, 58);
    tm.clock.advance_ms(2500);
    // 23:59:58 plus 2.5 s is 00:00:00.50 on the next day, so DL holds 50 hundredths and the date
    // below is the 25th.
    t = call(0x21, 0x2C00);
    EXPECT_EQ(t.h.ch, 0);
    EXPECT_EQ(t.h.cl, 0);
    EXPECT_EQ(t.h.dh, 0);
    EXPECT_EQ(t.h.dl, 50);
    pc::Regs d = call(0x21, 0x2A00);
    EXPECT_EQ(d.x.cx, 2026 + 1 - 1);
    EXPECT_EQ(d.h.dh, 12);
    EXPECT_EQ(d.h.dl, 25);
    EXPECT_EQ(d.h.al, 5);  // Friday
}

}  // namespace
