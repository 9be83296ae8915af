/*
 * Checks the machine's interrupt vectors, interrupt flag, exit handlers, clock and memory. The
 * calls in pc take no machine argument, so each test creates its CoreMachine first and the calls
 * act on that one. Plain handler functions cannot capture anything, so they report through
 * isr_runs and exit_order, which outlive a test and are cleared before use.
 */
#include <gtest/gtest.h>

#include "pc/core/pc.h"
#include "support/core_machine.h"

namespace {

int isr_runs = 0;
void count_isr() { ++isr_runs; }

TEST(Vectors, SavedVectorPutBackRestoresTheOldHandler) {
    test::CoreMachine tm;
    int calls = 0;
    pc::FarPtr service = tm.machine.cpu.install([&](pc::Regs& r) {
        r.x.ax = 0x1234;
        ++calls;
    });
    pc::setvect(0x60, service);
    pc::FarPtr saved = pc::getvect(0x60);
    EXPECT_EQ(saved, service);

    isr_runs = 0;
    pc::setvect(0x60, count_isr);
    pc::Regs r{};
    // The saved handler must stay silent while it is replaced, hence calls is still 0 below.
    pc::int86(0x60, &r, &r);
    EXPECT_EQ(isr_runs, 1);
    EXPECT_EQ(calls, 0);

    pc::setvect(0x60, saved);
    // int86 returns AX as the handler left it.
    EXPECT_EQ(pc::int86(0x60, &r, &r), 0x1234);
    EXPECT_EQ(calls, 1);
}

TEST(Vectors, HandlerBytesReadLikeCode) {
    test::CoreMachine tm;
    const uint8_t code[] = {0xEB, 0x0A, 0, 0, 0, 0, 0x54, 0x19};
    pc::FarPtr at = tm.machine.cpu.install([](pc::Regs&) {}, code);
    pc::setvect(0x14, at);
    pc::FarPtr v = pc::getvect(0x14);
    // Words are read low byte first: bytes 6 and 7 of the code, 0x54 and 0x19, give 0x1954.
    EXPECT_EQ(pc::peek(v.seg, uint16_t(v.off + 6)), 0x1954);
}

TEST(Vectors, UnhandledInterruptLeavesRegisters) {
    test::CoreMachine tm;
    pc::Regs r{};
    r.x.ax = 0xB700;
    pc::int86(0x2F, &r, &r);
    EXPECT_EQ(r.x.ax, 0xB700);
}

TEST(Interrupts, HardwareInterruptWaitsForTheFlag) {
    test::CoreMachine tm;
    isr_runs = 0;
    pc::setvect(0x0C, count_isr);
    pc::disable();
    EXPECT_FALSE(tm.machine.cpu.hardware_interrupt(0x0C));
    pc::enable();
    EXPECT_TRUE(tm.machine.cpu.hardware_interrupt(0x0C));
    // A count of 1 also shows that the interrupt turned away while disabled was not kept and run
    // at enable.
    EXPECT_EQ(isr_runs, 1);
}

std::string exit_order;
void first_handler() { exit_order += "1"; }
void second_handler() { exit_order += "2"; }

TEST(Exit, HandlersRunLatestFirstAndOnce) {
    test::CoreMachine tm;
    exit_order.clear();
    pc::atexit(first_handler);
    pc::atexit(second_handler);
    auto status = tm.run([] { pc::exit(3); });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(exit_order, "21");
    // The handlers already ran inside tm.run, so a second pass must add nothing to "21".
    tm.machine.run_exit_handlers();
    EXPECT_EQ(exit_order, "21");
}

TEST(Clock, DelayRunsOnTheTestClock) {
    test::CoreMachine tm;
    int64_t before = tm.machine.elapsed_ns();
    pc::delay(60'000);
    EXPECT_GE(tm.machine.elapsed_ns() - before, 60'000'000'000);
    // 60,000 ms is 60,000,000,000 ns; the delay may overshoot by less than 100 ms.
    EXPECT_LT(tm.machine.elapsed_ns() - before, 60'100'000'000);
}

TEST(Clock, DosTimeIsWallStartPlusElapsed) {
    test::CoreMachine tm({}, pc::local_time_ns(2026, 12, 24, 23, 59, 30));
    EXPECT_EQ(pc::dos_time().hour, 23);
    tm.clock.advance_ms(45'000);
    pc::DosTime t = pc::dos_time();
    // 23:59:30 plus 45 s passes midnight and gives 00:00:15.
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 15);
}

TEST(Clock, TimerTickWordFollowsTheClock) {
    test::CoreMachine tm;
    uint16_t t0 = pc::peek(0, 0x46C);
    tm.clock.advance_ms(1000);
    uint16_t t1 = pc::peek(0, 0x46C);
    // The timer ticks about 18.2 times a second. The cast keeps the difference right even if the
    // word wraps between the two reads.
    EXPECT_NEAR(uint16_t(t1 - t0), 18, 1);
}

TEST(Memory, AddressesWrapAtOneMegabyte) {
    test::CoreMachine tm;
    pc::pokeb(0xFFFF, 0x0010, 0xAB);  // FFFF:0010 is 0000:0000 on an 8086
    EXPECT_EQ(pc::peekb(0, 0), 0xAB);
}

TEST(Memory, OverlappingMoveIsClean) {
    test::CoreMachine tm;
    for (int i = 0; i < 8; ++i) pc::pokeb(0xB800, uint16_t(i), uint8_t('a' + i));
    // Source bytes 0 to 5 overlap target bytes 2 to 7. A plain forward byte copy would read its
    // own output and give "abababab".
    pc::movedata(0xB800, 0, 0xB800, 2, 6);
    std::string got;
    for (int i = 0; i < 8; ++i) got += char(pc::peekb(0xB800, uint16_t(i)));
    EXPECT_EQ(got, "ababcdef");
}

}  // namespace
