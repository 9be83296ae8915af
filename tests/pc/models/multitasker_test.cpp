/*
 * Checks how the configured multitasker shows through interrupts: the DESQview and Windows probes,
 * the DOS version, and the calls by which a program gives up its time slice. with() makes the
 * configuration, a TestMachine runs it, and call() issues the interrupt and returns the registers.
 */
#include <gtest/gtest.h>

#include "pc/core/pc.h"
#include "pc/models/bios/keyboard.h"
#include "support/test_machine.h"

namespace {

pc::Regs call(int intno, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r{};
    r.x.ax = ax;
    r.x.cx = cx;
    r.x.dx = dx;
    pc::int86(intno, &r, &r);
    return r;
}

pc::Config with(pc::Multitasker t) {
    pc::Config c;
    c.multitasker = t;
    return c;
}

TEST(MultitaskerProbes, AnswersPerSetting) {
    struct Case {
        const char* name;
        pc::Multitasker t;
        uint8_t desq_al, win_al, major, minor;
    } cases[] = {
        {"dos", pc::Multitasker::none, 0xFF, 0x00, 6, 22},
        {"desqview", pc::Multitasker::desqview, 0x00, 0x00, 6, 22},
        {"windows", pc::Multitasker::windows, 0xFF, 0x03, 6, 22},
        {"os2_20", pc::Multitasker::os2_20, 0xFF, 0x00, 20, 0},
        {"os2_21", pc::Multitasker::os2_21, 0xFF, 0x00, 20, 10},
    };
    for (const Case& c : cases) {
        test::TestMachine tm(with(c.t));
        // The probe is a set-date call with an impossible date. FFh is the plain "invalid date"
        // answer and so means no DESQview; 00h means it is there.
        EXPECT_EQ(call(0x21, 0x2B01, 0x4445, 0x5351).h.al, c.desq_al) << "case=" << c.name;
        EXPECT_EQ(call(0x2F, 0x1600).h.al, c.win_al) << "case=" << c.name;
        pc::Regs v = call(0x21, 0x3000);
        EXPECT_EQ(v.h.al, c.major) << "case=" << c.name;
        EXPECT_EQ(v.h.ah, c.minor) << "case=" << c.name;
    }
}

TEST(MultitaskerProbes, SetDateIsAlwaysInvalidWithoutDesqview) {
    test::TestMachine tm(with(pc::Multitasker::desqview));
    // The registers hold 1 January 2027, a valid date, and it is refused even while DESQview is
    // configured.
    EXPECT_EQ(call(0x21, 0x2B00, 2027, 0x0101).h.al, 0xFF) << "a real date is never set";
}

TEST(MultitaskerProbes, ReleaseCallsAndHaltAreIdlePoints) {
    test::TestMachine tm(with(pc::Multitasker::desqview));
    // Counted from here, so waits made during start-up do not matter; each call below must add
    // exactly one.
    int64_t w = tm.clock.idle_waits();
    call(0x15, 0x1000);
    EXPECT_EQ(tm.clock.idle_waits(), w + 1);
    call(0x2F, 0x1680);
    EXPECT_EQ(tm.clock.idle_waits(), w + 2);
    pc::halt_idle();
    EXPECT_EQ(tm.clock.idle_waits(), w + 3);
}

}  // namespace
