/*
 * Drives the emulated serial port as a door would, through port reads and writes, and compares the
 * registers with what a scripted wire sees on the host side. Most of the traffic follows one path:
 * a test sets the wire's state or writes a port, calls idle() to let the machine exchange bytes
 * and signals with the host, then reads the registers back. The port has to be opened through the
 * modem control register before bytes move. The last tests work on a bare Uart or on a machine
 * without a scripted wire, for interrupt priority, loopback and interrupt numbers.
 */
#include <gtest/gtest.h>

#include "pc/host/line/line.h"
#include "pc/models/devices/serial_hardware.h"
#include "support/scripted_line.h"
#include "support/test_machine.h"

namespace {

using namespace pc::devices;

constexpr uint16_t com2 = 0x2F8;

// Member order matters: the wire and the uart reference are both initialised from tm, so tm must
// be declared first. Index 1 is the port at 0x2F8.
struct UartFixture : ::testing::Test {
    test::TestMachine tm;
    std::shared_ptr<test::ScriptedWire> wire = test::attach_scripted_com(tm.machine, 1);
    Uart& uart = serial(tm.machine).uarts[1];
    void open_port() { pc::outp(com2 + uart_reg::mcr, mcr::dtr | mcr::rts | mcr::out2); }
};

// Setting the framing, enabling interrupts and reading modem status must leave the host line
// closed; the write to modem control is what opens it.
TEST_F(UartFixture, LineOpensOnlyWhenTheDoorRaisesDtrOrOut2) {
    pc::outp(com2 + uart_reg::lcr, 0x03);
    pc::outp(com2 + uart_reg::ier, 0x01);
    (void)pc::inp(com2 + uart_reg::msr);
    EXPECT_FALSE(wire->opened);
    open_port();
    EXPECT_TRUE(wire->opened);
    EXPECT_TRUE(wire->dtr);
    EXPECT_TRUE(wire->rts);
}

TEST_F(UartFixture, DivisorGivesTheHostRate) {
    open_port();
    struct Case {
        uint16_t divisor;
        int32_t rate;
    } cases[] = {{0x30, 2400}, {0x180, 300}, {1, 115200}, {0x0C, 9600}, {0, 1}, {0xFFFF, 1}};
    // The rate is 115200 divided by the divisor, so 0x30 (48) gives 2400. 0xFFFF gives about 1.76,
    // cut to 1, and a divisor of 0 also reports 1.
    for (auto c : cases) {
        // While DLAB is set, the data and interrupt-enable offsets reach the low and high divisor
        // bytes. It must be cleared again before those offsets regain their normal meaning.
        pc::outp(com2 + uart_reg::lcr, lcr::dlab | 0x03);
        pc::outp(com2 + uart_reg::rbr_thr, uint8_t(c.divisor));
        pc::outp(com2 + uart_reg::ier, uint8_t(c.divisor >> 8));
        EXPECT_EQ(pc::inp(com2 + uart_reg::rbr_thr), uint8_t(c.divisor)) << "case=" << c.divisor;
        EXPECT_EQ(pc::inp(com2 + uart_reg::ier), uint8_t(c.divisor >> 8)) << "case=" << c.divisor;
        pc::outp(com2 + uart_reg::lcr, 0x03);
        ASSERT_FALSE(wire->formats.empty());
        EXPECT_EQ(wire->formats.back().rate_bps, c.rate) << "case=" << c.divisor;
    }
}

TEST_F(UartFixture, LineControlGivesFraming) {
    open_port();
    struct Case {
        uint8_t lcr;
        int bits;
        char parity;
        int stop;
    } cases[] = {{0x03, 8, 'N', 1}, {0x1E, 7, 'E', 2}, {0x0A, 7, 'O', 1}, {0x00, 5, 'N', 1}};
    // Bits 0-1 hold the data length minus 5, bit 2 the extra stop bit, bit 3 enables parity and
    // bit 4 makes it even. 0x1E therefore has length code 2, or 7 bits, with two stop bits and
    // even parity.
    for (auto c : cases) {
        pc::outp(com2 + uart_reg::lcr, c.lcr);
        const auto& f = wire->formats.back();
        EXPECT_EQ(f.data_bits, c.bits) << "case=" << int(c.lcr);
        EXPECT_EQ(f.parity, c.parity) << "case=" << int(c.lcr);
        EXPECT_EQ(f.stop_bits, c.stop) << "case=" << int(c.lcr);
    }
}

// IIR after FCR writes, with bytes waiting and the received-data interrupt on.
TEST_F(UartFixture, FifoCodesAndIdentification) {
    open_port();
    pc::outp(com2 + uart_reg::ier, ier::received_data);
    // The top two FCR bits choose a trigger of 1, 4, 8 or 14 bytes. With the FIFO on, IIR carries
    // 0xC0 as well: 0xC4 means the trigger is reached, 0xCC that fewer bytes are waiting and the
    // timeout reports them.
    struct Case {
        const char* name;
        uint8_t fcr;
        std::string typed;
        uint8_t iir;
    } cases[] = {
        {"fifo off, nothing", 0x00, "", 0x01},
        {"fifo off, one byte", 0x00, "a", 0x04},
        {"trigger 14, nothing", 0xC1, "", 0xC1},
        {"trigger 14, below", 0xC1, "abc", 0xCC},
        {"trigger 14, reached", 0xC1, "abcdefghijklmn", 0xC4},
        {"trigger 1", 0x01, "a", 0xC4},
        {"trigger 4, below", 0x41, "abc", 0xCC},
        {"trigger 8, reached", 0x81, "abcdefgh", 0xC4},
    };
    for (auto& c : cases) {
        // Clearing the receiver with each FCR write starts the case from an empty FIFO, so the
        // count against the trigger is exactly the bytes typed.
        pc::outp(com2 + uart_reg::iir_fcr, uint8_t(c.fcr | fcr::clear_rx));
        wire->typed = c.typed;
        tm.machine.idle();
        EXPECT_EQ(pc::inp(com2 + uart_reg::iir_fcr), c.iir) << "case=" << c.name;
        while (pc::inp(com2 + uart_reg::lsr) & lsr::data_ready) (void)pc::inp(com2);
    }
}

TEST_F(UartFixture, FifoHoldsSixteenAndTheRestWaitsOnTheHost) {
    open_port();
    pc::outp(com2 + uart_reg::iir_fcr, 0xC1);
    wire->typed = std::string(40, 'x') + "END";
    tm.machine.idle();
    EXPECT_EQ(uart.rx_count(), 16);
    std::string got;
    // The loop never calls idle(), so reading the ports alone has to bring in the 27 bytes left of
    // the 43. The limit of 200 ends the test if they stop coming.
    for (int i = 0; i < 200 && got.size() < 43; ++i) {
        if (pc::inp(com2 + uart_reg::lsr) & lsr::data_ready) got += char(pc::inp(com2));
    }
    EXPECT_EQ(got, std::string(40, 'x') + "END");
}

TEST_F(UartFixture, Out2GatesTheInterruptLine) {
    pc::outp(com2 + uart_reg::mcr, mcr::dtr | mcr::rts);
    pc::outp(com2 + uart_reg::ier, ier::received_data);
    wire->typed = std::string(1, 'a');
    tm.machine.idle();
    // The interrupt is pending and visible to a polling door even with OUT2 low; only the line to
    // the interrupt controller is held back. Raising OUT2 then asserts it with no new byte.
    EXPECT_EQ(pc::inp(com2 + uart_reg::iir_fcr), 0x04);
    EXPECT_FALSE(uart.irq_line());
    pc::outp(com2 + uart_reg::mcr, mcr::dtr | mcr::rts | mcr::out2);
    EXPECT_TRUE(uart.irq_line());
}

TEST_F(UartFixture, ModemStatusFollowsTheWires) {
    open_port();
    struct Case {
        const char* name;
        bool dcd, cts;
        uint8_t status;  // without deltas
    } cases[] = {{"both", true, true, msr::dcd | msr::cts | msr::dsr},
                 {"no cts", true, false, msr::dcd | msr::dsr},
                 {"no carrier", false, true, msr::cts | msr::dsr}};
    for (auto c : cases) {
        wire->modem = pc::host::ModemInputs{c.dcd, c.cts, true, false};
        tm.machine.idle();
        (void)pc::inp(com2 + uart_reg::msr);
        // Reading MSR clears its change bits, so the discarded read before this one leaves just
        // the signal levels to compare.
        EXPECT_EQ(pc::inp(com2 + uart_reg::msr), c.status) << "case=" << c.name;
    }
}

TEST_F(UartFixture, ThreFollowsHostBackpressure) {
    open_port();
    wire->accept_bytes = 0;
    // One gathering goes to the host and is refused; the next one fills up.
    for (size_t i = 0; i < 2 * pc::host::Line::flush_at_bytes; ++i) pc::outp(com2, 'x');
    // With the wire accepting nothing, two full gatherings leave no room, so THR empty must drop.
    // Once the wire accepts again, idle() delivers every held byte.
    EXPECT_EQ(pc::inp(com2 + uart_reg::lsr) & lsr::thr_empty, 0);
    wire->accept_bytes = SIZE_MAX;
    tm.machine.idle();
    EXPECT_NE(pc::inp(com2 + uart_reg::lsr) & lsr::thr_empty, 0);
    EXPECT_EQ(wire->sent.size(), 2 * pc::host::Line::flush_at_bytes);
}

TEST_F(UartFixture, OutputIsGatheredAndFlushedBeforeAWait) {
    open_port();
    for (char c : std::string("hello")) pc::outp(com2, uint8_t(c));
    EXPECT_EQ(wire->sent, "");
    tm.machine.idle();
    EXPECT_EQ(wire->sent, "hello");
    // Five port writes reach the host as a single write, made when the machine goes idle.
    EXPECT_EQ(wire->writes, 1);
}

TEST_F(UartFixture, HangUpDropsCarrier) {
    open_port();
    wire->hung_up = true;
    tm.machine.idle();
    EXPECT_EQ(pc::inp(com2 + uart_reg::msr) & msr::dcd, 0);
}

// One IIR answer by priority, over the sources that can be pending together.
TEST(Uart, IdentificationByPriority) {
    // With all four sources enabled (0x0F), successive rows take away the highest one still
    // pending, which exposes the next. The other rows show that a pending source without its
    // enable bit is passed over.
    struct Case {
        const char* name;
        uint8_t ier, lsr_errors;
        int rx;
        bool thre;
        uint8_t msr_deltas, iir;
    } cases[] = {
        {"none enabled", 0x00, lsr::overrun, 1, true, msr::delta_dcd, iir::no_interrupt},
        {"line status first", 0x0F, lsr::overrun, 1, true, msr::delta_dcd, iir::line_status},
        {"then received data", 0x0F, 0, 1, true, msr::delta_dcd, iir::received_data},
        {"then THR empty", 0x0F, 0, 0, true, msr::delta_dcd, iir::thr_empty},
        {"then modem status", 0x0F, 0, 0, false, msr::delta_dcd, iir::modem_status},
        {"modem status disabled", 0x07, 0, 0, false, msr::delta_cts, iir::no_interrupt},
        {"only THR enabled", 0x02, lsr::overrun, 1, true, 0, iir::thr_empty},
    };
    for (auto c : cases) {
        Uart u;
        u.ier = c.ier;
        // The errors are added to the register's initial value so that its other starting bits
        // survive.
        u.lsr = uint8_t(u.lsr | c.lsr_errors);
        for (int i = 0; i < c.rx; ++i) u.rx.push(uint8_t(i));
        u.thre_pending = c.thre;
        u.msr = c.msr_deltas;
        EXPECT_EQ(u.identify(), c.iir) << "case=" << c.name;
    }
}

TEST(Uart, LoopbackReturnsTheOutputsOnTheInputs) {
    test::TestMachine tm;
    pc::outp(0x3FC, mcr::loop | mcr::rts | mcr::out2);
    (void)pc::inp(0x3FE);
    // In loopback RTS returns as CTS and OUT2 as DCD. DTR and OUT1 are low here, so DSR and RI
    // must read 0.
    EXPECT_EQ(pc::inp(0x3FE) & (msr::cts | msr::dsr | msr::ri | msr::dcd), msr::cts | msr::dcd);
}

TEST(Uart, NonstandardIrqOption) {
    pc::Config cfg;
    // The number has to be in the config before the machine is built from it. The second port
    // keeps its usual 3.
    cfg.com[0].irq = 9;
    test::TestMachine tm(cfg);
    EXPECT_EQ(serial(tm.machine).uarts[0].irq, 9);
    EXPECT_EQ(serial(tm.machine).uarts[1].irq, 3);
}

}  // namespace
