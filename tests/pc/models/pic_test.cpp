/*
 * Checks the pair of interrupt controllers: vectors, masks, priority and end of interrupt. Most
 * tests drive a bare InterruptControllers through its ports, raise a line with set_line and take
 * the next vector from acknowledge, which gives -1 when nothing can be delivered. The last one
 * reads the masks of a started machine.
 */
#include <gtest/gtest.h>

#include "pc/models/devices/pic.h"
#include "pc/models/devices/serial_hardware.h"
#include "support/test_machine.h"

namespace {

using pc::devices::InterruptControllers;

TEST(Pic, VectorsOfBothControllers) {
    struct Case {
        int irq, vector;
    } cases[] = {{0, 0x08}, {3, 0x0B}, {4, 0x0C}, {7, 0x0F}, {8, 0x70}, {9, 0x71}, {15, 0x77}};
    // IRQ 0 to 7 start at 08h and IRQ 8 to 15 at 70h, so IRQ 9 is 71h.
    for (auto c : cases)
        EXPECT_EQ(InterruptControllers::vector_for(c.irq), c.vector) << "case=" << c.irq;
}

// Which lines reach the processor, by mask register and cascade.
TEST(Pic, MasksGateRequests) {
    struct Case {
        const char* name;
        int irq;
        uint8_t master_imr, slave_imr;
        int vector;  // -1: nothing delivered
    } cases[] = {
        {"irq4 unmasked", 4, 0xEF, 0xFF, 0x0C},
        {"irq4 masked", 4, 0xFF, 0xFF, -1},
        {"irq3 unmasked", 3, 0xF7, 0xFF, 0x0B},
        {"irq5 nonstandard", 5, 0xDF, 0xFF, 0x0D},
        {"irq9 slave unmasked, cascade open", 9, 0xFB, 0xFD, 0x71},
        {"irq9 slave masked", 9, 0xFB, 0xFF, -1},
        {"irq9 cascade masked", 9, 0xFF, 0xFD, -1},
        {"irq15", 15, 0xFB, 0x7F, 0x77},
    };
    // A set mask bit blocks its line. EFh leaves bit 4 open for IRQ 4. IRQ 9 needs two open bits:
    // bit 1 on the slave (FDh) and bit 2, the cascade, on the master (FBh).
    for (auto c : cases) {
        InterruptControllers p;
        p.write(0x21, c.master_imr);
        p.write(0xA1, c.slave_imr);
        p.set_line(c.irq, true);
        EXPECT_EQ(p.acknowledge(), c.vector) << "case=" << c.name;
    }
}

TEST(Pic, InServiceHoldsBackUntilEoi) {
    InterruptControllers p;
    p.write(0x21, 0x00);
    p.write(0xA1, 0x00);
    p.set_line(9, true);
    ASSERT_EQ(p.acknowledge(), 0x71);
    EXPECT_EQ(p.acknowledge(), -1) << "still in service";
    p.write(0xA0, 0x20);
    EXPECT_EQ(p.acknowledge(), -1) << "master's cascade still in service";
    p.write(0x20, 0x20);
    EXPECT_EQ(p.acknowledge(), 0x71) << "the line is still held";
    p.write(0xA0, 0x20);
    p.write(0x20, 0x20);
    // The line is a level: while it stays high, the request returns after both EOIs, so it must
    // drop before acknowledge finds nothing.
    p.set_line(9, false);
    EXPECT_EQ(p.acknowledge(), -1);
}

TEST(Pic, HigherPriorityFirstAndReadBack) {
    InterruptControllers p;
    p.write(0x21, 0x00);
    p.set_line(4, true);
    // Raised second, yet IRQ 3 is delivered before IRQ 4; the in-service register then reads 08h,
    // bit 3.
    p.set_line(3, true);
    EXPECT_EQ(p.acknowledge(), 0x0B);
    p.write(0x20, 0x0B);  // OCW3: read ISR
    EXPECT_EQ(p.read(0x20), 0x08);
    EXPECT_EQ(p.read(0x21), 0x00);
}

TEST(Pic, BootMasksAsTheBiosLeavesThem) {
    test::TestMachine tm;
    // B8h is 1011 1000: IRQ 0, 1, 2 and 6 are open, 3, 4, 5 and 7 masked.
    EXPECT_EQ(pc::inp(0x21), 0xB8);
    EXPECT_EQ(pc::inp(0xA1), 0xFF);
}

}  // namespace
