/*
 * Checks the serial layer over its two back ends, the built-in UART driver and a FOSSIL, and its
 * behaviour with no open port. For the built-in driver the tests read the UART and interrupt
 * controller registers after each call; for the FOSSIL they read its recorded state. Bytes put in
 * wire->typed travel through the interrupt into the receive ring and come out of com_getc, while
 * output ends up in wire->sent. The line moves only as simulated time passes, so tests call
 * pc::delay after changing the wire and before looking at it. Time-outs are measured on the same
 * simulated clock.
 */
#include <gtest/gtest.h>

#include "door/io/serial.h"
#include "door/io/session_record.h"
#include "pc/host/line/line.h"
#include "pc/models/devices/fossil.h"
#include "pc/models/devices/serial_hardware.h"
#include "support/remote_caller.h"
#include "support/test_machine.h"

namespace {

using namespace pc::devices;

// A remote session on the built-in driver: COM2 (or the port given) with a
// scripted caller behind it.
struct BuiltIn : ::testing::Test {
    std::unique_ptr<test::TestMachine> tm;
    std::unique_ptr<test::RemoteCaller> caller;  // closes the port before tm goes
    std::shared_ptr<test::ScriptedWire> wire;
    void start(int port = 2, int irq = 0, pc::Config cfg = {}) {
        tm = std::make_unique<test::TestMachine>(cfg);
        caller = std::make_unique<test::RemoteCaller>(tm->machine, port, 2400, irq);
        wire = caller->wire;
    }
    Uart& uart(int port = 2) { return pc::devices::serial(tm->machine).uarts[size_t(port - 1)]; }
    // Looks before each read, since a received 0xFF and the -1 of an empty ring are the same once
    // cast to char.
    std::string read_all() {
        std::string s;
        while (com_char_ready()) s += char(com_getc());
        return s;
    }
};

TEST_F(BuiltIn, OpenProgramsUartAndPic) {
    start();
    EXPECT_EQ(DoorSession.fossil, 0);
    // These bits are DTR, RTS and OUT2; on a PC, OUT2 lets the UART's interrupt through to the
    // controller.
    EXPECT_EQ(uart().mcr & 0x0B, 0x0B);
    EXPECT_EQ(uart().ier, 0x01);
    EXPECT_EQ(uart().fcr, 0xC1);
    EXPECT_EQ(pc::inp(0x21) & 0x08, 0) << "IRQ3 unmasked";
    EXPECT_EQ(uart().divisor, 0x30);
    EXPECT_EQ(uart().lcr, 0x03);
}

TEST_F(BuiltIn, Divisors) {
    start();
    struct Case {
        int32_t rate;
        // The divisor is 115200 / rate: 300 gives 384, which is 0x180. For 1 bit/s the quotient
        // exceeds 16 bits and the divisor becomes 0.
        uint16_t divisor;
    } cases[] = {{2400, 0x30}, {300, 0x180}, {9600, 12}, {115200, 1}, {57600, 2}, {1, 0}};
    for (auto c : cases) {
        com_set_baud(c.rate);
        EXPECT_EQ(uart().divisor, c.divisor) << "case=" << c.rate;
        // While DLAB is set, the data and interrupt enable addresses reach the divisor latches
        // instead, so leaving it set would stop traffic.
        EXPECT_EQ(uart().lcr & 0x80, 0) << "DLAB cleared again, case=" << c.rate;
    }
}

TEST_F(BuiltIn, RatesOutsideTheDivisorLeaveItUnchanged) {
    start();
    // A rate of 0 would divide by zero, and one above 115200 would give a quotient of 0; the
    // divisor for 2400 has to survive them all.
    for (int32_t rate : {0, -5, 115201, 230400}) {
        com_set_baud(rate);
        EXPECT_EQ(uart().divisor, 0x30) << "case=" << rate;
    }
}

TEST_F(BuiltIn, LineControl) {
    start();
    struct Case {
        int data, parity, stop;
        // Bits 0 and 1 hold the data length minus 5, bit 2 the second stop bit, bits 3 and 4 the
        // parity. For 7, 1, 2 that is 0x02 + 0x18 (even) + 0x04 = 0x1E; parity 2 is odd, 0x08.
        uint8_t lcr;
    } cases[] = {{7, 1, 2, 0x1E}, {8, 0, 1, 0x03}, {8, 2, 1, 0x0B}, {5, 0, 1, 0x00},
                 {9, 0, 1, 0x00}, {8, 3, 1, 0x00}, {8, 0, 3, 0x00}};
    for (auto c : cases) {
        // Clears the register to 0x00 first, so the cases with an argument out of range show no
        // bits left from the case before.
        com_set_line(5, 0, 1);
        com_set_line(c.data, c.parity, c.stop);
        EXPECT_EQ(uart().lcr, c.lcr) << "case=" << c.data << c.parity << c.stop;
    }
}

TEST_F(BuiltIn, FifoLevels) {
    start();
    struct Case {
        int level;
        // Bit 0 switches the FIFO on and the top two bits choose the trigger level. A level the
        // chip does not have, such as 3, gives 0: FIFO off.
        uint8_t fcr;
    } cases[] = {{1, 0x01}, {4, 0x41}, {8, 0x81}, {14, 0xC1}, {3, 0x00}, {0, 0x00}};
    for (auto c : cases) {
        com_set_fifo(c.level);
        EXPECT_EQ(uart().fcr, c.fcr) << "case=" << c.level;
    }
}

TEST_F(BuiltIn, ReceivedBytesReachTheRingThroughTheInterrupt) {
    start();
    wire->typed = "hello\xFF";
    pc::delay(1);
    EXPECT_EQ(read_all(), "hello\xFF");
    EXPECT_EQ(com_getc(), -1);
}

TEST_F(BuiltIn, NonstandardIrqOnTheSlave) {
    pc::Config cfg;
    cfg.com[0].irq = 9;
    start(1, 9, cfg);
    EXPECT_EQ(pc::inp(0xA1) & 0x02, 0) << "slave mask bit for IRQ9";
    EXPECT_EQ(pc::inp(0x21), 0xB8) << "master untouched";
    // The slave controller's vectors start at 70h with IRQ8, so IRQ9 is 71h. 0Ch is the vector of
    // IRQ4, the usual one for COM1.
    pc::FarPtr v = pc::getvect(0x71);
    EXPECT_NE(v, pc::getvect(0x0C));
    wire->typed = "key";
    pc::delay(1);
    EXPECT_EQ(read_all(), "key");
    auto& pics = pc::devices::serial(tm->machine).pics;
    // A slave interrupt arrives through the master's cascade line, so both controllers need an end
    // of interrupt. An in-service bit left set would hold back later interrupts of the same or
    // lower priority.
    EXPECT_EQ(pics.slave.isr, 0) << "EOI to the slave";
    EXPECT_EQ(pics.master.isr, 0) << "EOI to the master";
}

TEST_F(BuiltIn, NonstandardIrqOnTheMaster) {
    pc::Config cfg;
    cfg.com[1].irq = 5;
    start(2, 5, cfg);
    EXPECT_EQ(pc::inp(0x21) & 0x20, 0);
    wire->typed = "x";
    pc::delay(1);
    EXPECT_EQ(read_all(), "x");
}

TEST_F(BuiltIn, XonXoffNeverReachTheRing) {
    start();
    // The literal is split because a hex escape takes every hex digit after it: "\x13b" would be
    // read as one character.
    wire->typed =
        "a\x13"
        "b\x11"
        "c";
    for (int i = 0; i < 4; ++i) pc::delay(1);
    EXPECT_EQ(read_all(), "abc");
}

TEST_F(BuiltIn, XoffHoldsOutputUntilAnyByte) {
    start();
    wire->typed = "\x13";
    pc::delay(1);
    wire->typed = "z";
    // The next byte comes while the send waits; it ends the pause.
    com_putc('A');
    pc::delay(1);
    EXPECT_EQ(wire->sent, "A");
    EXPECT_EQ(read_all(), "z");
}

// A lost XON must not block the door for good. Unlike the CTS time-out below, which drops the
// character, this one ends with the character sent.
TEST_F(BuiltIn, XoffPauseIsBoundedAndThenActsAsXon) {
    start();
    wire->typed = "\x13";
    pc::delay(1);
    int64_t t0 = pc::clock_ms();
    com_putc('A');
    int64_t waited = pc::clock_ms() - t0;
    pc::delay(1);
    EXPECT_EQ(wire->sent, "A");
    EXPECT_GT(waited, 110'000);
    EXPECT_LT(waited, 130'000);
}

TEST_F(BuiltIn, FullRingDropsTheNewestByte) {
    start();
    std::string typed;
    for (int i = 0; i < 1100; ++i) typed += char('a' + i % 26);
    wire->typed = typed;
    // All 1100 bytes have to arrive before the first read; reading earlier would make room, and
    // later bytes would be kept too. The last 77 are lost.
    for (int i = 0; i < 200; ++i) pc::delay(1);
    EXPECT_EQ(read_all(), typed.substr(0, 1023));
}

TEST_F(BuiltIn, CtsTimeoutDropsAndLaterCharactersGoAtOnce) {
    start();
    wire->modem.cts = false;
    pc::delay(1);
    int64_t t0 = pc::clock_ms();
    EXPECT_EQ(com_putc('A'), 0);
    EXPECT_GT(pc::clock_ms() - t0, 110'000);
    // The first time-out is remembered while CTS stays low, so a long text does not wait about two
    // minutes for each character. Once CTS is back, sending works again.
    t0 = pc::clock_ms();
    EXPECT_EQ(com_putc('B'), 0);
    EXPECT_LT(pc::clock_ms() - t0, 100) << "dropped at once after a time-out";
    wire->modem.cts = true;
    pc::delay(2);
    EXPECT_EQ(com_putc('C'), 'C');
    pc::delay(1);
    EXPECT_EQ(wire->sent, "C");
}

// The allowance is 2160 changes of the BIOS tick count: the send gives up
// at the 2160th, not one later.
TEST_F(BuiltIn, TheSendAllowanceIsExactly2160TickChanges) {
    start();
    wire->modem.cts = false;
    pc::delay(1);
    uint16_t before = pc::peek(0, 0x46C);
    EXPECT_EQ(com_putc('A'), 0);
    // The word at 0:46Ch is the low half of the tick count; the 16-bit difference stays right if
    // it wraps meanwhile. At about 18.2 ticks a second, 2160 changes take some 119 seconds.
    EXPECT_EQ(uint16_t(pc::peek(0, 0x46C) - before), 2160);
}

TEST_F(BuiltIn, SendWaitEndsWhenCarrierGoes) {
    start();
    wire->modem.cts = false;
    // With CTS low as well, the send would use up its whole allowance if the wait did not look at
    // the carrier.
    wire->modem.dcd = false;
    pc::delay(1);
    int64_t t0 = pc::clock_ms();
    EXPECT_EQ(com_putc('A'), 0);
    EXPECT_LT(pc::clock_ms() - t0, 1000);
}

// Every output raises a lowered DTR (and RTS) again: a lone character as it
// goes, a run once before it starts.
TEST_F(BuiltIn, OutputRaisesALoweredDtrAgain) {
    start();
    for (bool run : {false, true}) {
        com_set_dtr(0);
        EXPECT_EQ(uart().mcr & 0x03, 0x02) << "DTR low, RTS high, case=run " << run;
        if (run) {
            EXPECT_EQ(com_send_block("run of text", 11), 11);
        } else {
            EXPECT_EQ(com_putc('x'), 'x');
        }
        EXPECT_EQ(uart().mcr & 0x0B, 0x0B) << "case=run " << run;
    }
    pc::delay(1);
    EXPECT_EQ(wire->sent, "xrun of text");
}

// An 8250/16450 has no FIFO: the driver then writes one byte per wait for THR.
TEST_F(BuiltIn, RunsReachTheLineWithOrWithoutAFifo) {
    for (bool fifo : {true, false}) {
        start();
        // The FIFO is switched off before the chip is changed and asked for again afterwards, so
        // fifo_on() shows whether the changed chip took the request.
        com_set_fifo(0);
        uart().has_fifo = fifo;  // the chip as it was at the open
        com_set_fifo(14);
        EXPECT_EQ(uart().fifo_on(), fifo);
        std::string text;
        for (int i = 0; i < 1000; ++i) text += char(' ' + i % 90);
        EXPECT_EQ(com_send_block(text.data(), int(text.size())), int(text.size()));
        pc::delay(1);
        EXPECT_EQ(wire->sent, text) << "case=fifo " << fifo;
        // The order matters: the caller closes the port on a machine that must still exist.
        // Without these resets, the next start() would replace tm while the old caller was still
        // open.
        caller.reset();
        tm.reset();
    }
}

TEST_F(BuiltIn, CloseLeavesDtrAndRestoresTheVector) {
    start();
    com_close();
    // DTR stays up after the close, so the caller is not cut off when the program ends.
    EXPECT_EQ(uart().mcr & 0x0B, 0x01) << "DTR on, RTS and OUT2 off";
    EXPECT_NE(pc::inp(0x21) & 0x08, 0) << "IRQ3 masked again";
    EXPECT_EQ(uart().ier, 0);
    EXPECT_EQ(uart().fcr, 0);
    // 0Bh is the vector of IRQ3; it points at the plain interrupt return again, so a late
    // interrupt cannot enter the closed driver.
    EXPECT_EQ(pc::getvect(0x0B), (pc::FarPtr{pc::Cpu::code_segment, pc::Cpu::iret_offset}));
    EXPECT_TRUE(wire->dtr);
}

TEST_F(BuiltIn, CarrierAndDtr) {
    start();
    EXPECT_EQ(com_carrier(), 1);
    wire->hung_up = true;
    pc::delay(1);
    EXPECT_EQ(com_carrier(), 0);
}

TEST_F(BuiltIn, WaitCharTimesOutOrEndsTheProgramOnCarrierLoss) {
    start();
    int64_t t0 = pc::clock_ms();
    EXPECT_EQ(com_wait_char(3), -1);
    EXPECT_GE(pc::clock_ms() - t0, 3000);
    wire->typed = "q";
    EXPECT_EQ(com_wait_char(3), 'q');
    wire->hung_up = true;
    // On carrier loss com_wait_char does not return but ends the program, so it is called inside
    // run(), which gives back the exit code 0.
    EXPECT_EQ(tm->run([] { com_wait_char(3); }), 0);
}

TEST_F(BuiltIn, ModemStringPausesAndControls) {
    start();
    int64_t t0 = pc::clock_ms();
    // The tilde is a pause and the caret starts a control character; a caret with nothing after it
    // sends nothing.
    kit::modem_send_string("~^");
    EXPECT_EQ(pc::clock_ms() - t0, 550);
    pc::delay(1);
    EXPECT_EQ(wire->sent, "");
    // A caret and a letter become one control byte: M is 0x4D, and its low five bits are 0x0D, the
    // carriage return.
    kit::modem_send_string("AT^M");
    pc::delay(1);
    EXPECT_EQ(wire->sent, "AT\r");
}

TEST_F(BuiltIn, HangupWithoutCarrierDoesNothing) {
    start();
    wire->hung_up = true;
    pc::delay(1);
    int64_t t0 = pc::clock_ms();
    door_hangup();
    EXPECT_LT(pc::clock_ms() - t0, 100) << "no carrier: nothing to do";
}

TEST_F(BuiltIn, HangupWithAStubbornModemSendsTheEscape) {
    start();
    int64_t t0 = pc::clock_ms();
    // Nothing here takes the carrier away, so the hang-up goes on to the escape and the hang-up
    // command, which takes 20 seconds or more. DTR is up again at the end.
    door_hangup();
    pc::delay(1);
    EXPECT_EQ(wire->sent, "+++ATH0\r");
    EXPECT_GE(pc::clock_ms() - t0, 20'000);
    EXPECT_TRUE(wire->dtr);
}

// A session whose port never opened behaves as a local one.
TEST(SerialNotOpen, BehavesAsLocal) {
    for (int port : {0, 5, -1, 200}) {
        test::TestMachine tm;
        auto wire = test::attach_scripted_com(tm.machine, 0);
        DoorSession = {};
        DoorSession.baud = 2400;
        DoorSession.com_port = int16_t(port);
        fossil_detect();
        com_open(port);
        EXPECT_EQ(com_carrier(), 1) << "case=" << port;
        EXPECT_EQ(com_char_ready(), 0) << "case=" << port;
        // The result is 0 here, not the -1 that an open port with an empty ring gives.
        EXPECT_EQ(com_getc(), 0) << "case=" << port;
        com_putc('x');
        com_set_baud(300);
        com_set_dtr(0);
        EXPECT_FALSE(wire->opened) << "case=" << port;
        com_close();
    }
}

TEST(SerialLocal, TouchesNoPort) {
    test::TestMachine tm;
    auto wire = test::attach_scripted_com(tm.machine, 0);
    DoorSession = {};
    DoorSession.com_port = 0;
    com_open(0);
    EXPECT_EQ(com_carrier(), 1);
    EXPECT_EQ(com_getc(), 0);
    EXPECT_EQ(com_char_ready(), 0);
    EXPECT_FALSE(wire->opened);
}

pc::Config fossil_config() {
    pc::Config c;
    c.fossil = "stdio";
    return c;
}

struct FossilBackEnd : ::testing::Test {
    test::TestMachine tm{fossil_config()};
    std::shared_ptr<test::ScriptedWire> wire = test::attach_scripted_fossil(tm.machine);
    // Bound while the fixture is built, so the machine must already have its FOSSIL from
    // fossil_config(); tm has to stay the first member.
    pc::Fossil& fossil = *serial(tm.machine).fossil;
    void SetUp() override { test::open_remote_session(1, 2400, 9); }
    // A test that closes the port itself gets a second com_close here.
    void TearDown() override { com_close(); }
};

TEST_F(FossilBackEnd, DetectedAndInitialised) {
    EXPECT_EQ(DoorSession.fossil, 1);
    EXPECT_TRUE(fossil.initialised);
    EXPECT_EQ(fossil.flow, 0x03);
    // The top three bits, 101, stand for 2400 bit/s; the low 0x03 means 8 data bits, no parity, 1
    // stop bit.
    EXPECT_EQ(fossil.last_params, 0xA3);
    EXPECT_EQ(pc::inp(0xA1), 0xFF) << "the irq override is not used";
}

TEST_F(FossilBackEnd, RatesRoundTripThroughTheParameterByte) {
    // Each rate of the FOSSIL's own table comes back out of the byte the
    // driver sends, always with 8 data bits, no parity, 1 stop bit; 600 bit/s
    // is the one rate there the driver does not list, so it makes no call.
    for (int32_t rate : pc::fossil::rate_table_bps) {
        // Each parameter call adds one entry to formats, so the size tells whether the driver
        // called the FOSSIL at all.
        size_t calls = wire->formats.size();
        com_set_baud(rate);
        if (rate == 600) {
            EXPECT_EQ(wire->formats.size(), calls) << "unlisted rate: no call";
            continue;
        }
        ASSERT_EQ(wire->formats.size(), calls + 1) << "case=" << rate;
        EXPECT_EQ(wire->formats.back(), (pc::host::LineFormat{rate, 8, 'N', 1})) << "case=" << rate;
        EXPECT_EQ(pc::fossil::param_rate_bps(fossil.last_params), rate) << "case=" << rate;
        EXPECT_EQ(fossil.last_params & 0x1F, 0x03) << "length, stop and parity bits, case=" << rate;
    }
    com_set_baud(300);
    EXPECT_EQ(fossil.last_params, 0x43);
    // The rate bits for 38400 are 001, so the byte is 0x20 + 0x03 = 0x23, and it has to stay so
    // when 57600 is refused.
    com_set_baud(38400);
    size_t calls = wire->formats.size();
    com_set_baud(57600);
    EXPECT_EQ(fossil.last_params, 0x23) << "unlisted rate: no call";
    EXPECT_EQ(wire->formats.size(), calls);
}

TEST_F(FossilBackEnd, LineAndFifoDoNothing) {
    size_t formats = wire->formats.size();
    com_set_line(7, 1, 2);
    com_set_fifo(14);
    EXPECT_EQ(wire->formats.size(), formats);
}

TEST_F(FossilBackEnd, SendAndReceive) {
    com_send_string("hi\xFF");
    wire->typed = "k";
    pc::delay(1);
    EXPECT_EQ(wire->sent, "hi\xFF");
    ASSERT_EQ(com_char_ready(), 1);
    EXPECT_EQ(com_getc(), 'k');
    EXPECT_EQ(com_char_ready(), 0);
}

TEST_F(FossilBackEnd, CarrierAndClose) {
    EXPECT_EQ(com_carrier(), 1);
    wire->hung_up = true;
    pc::delay(1);
    EXPECT_EQ(com_carrier(), 0);
    com_close();
    EXPECT_FALSE(fossil.initialised);
}

}  // namespace
