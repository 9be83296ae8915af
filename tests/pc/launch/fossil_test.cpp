/*
 * Makes the FOSSIL's INT 14h calls as a DOS program would, and checks the registers that come back
 * against what a scripted wire in the caller's place has seen. The fixture builds a machine with a
 * FOSSIL and attaches the wire, which the tests share to type bytes, hang up or limit what is
 * taken. Tests that move data first initialise the driver with AH=04h, which opens the line. Bytes
 * pass between driver and wire while the machine idles, so idle comes before a look at what was
 * sent.
 */
#include <gtest/gtest.h>

#include "pc/host/line/line.h"
#include "pc/models/devices/fossil.h"
#include "pc/models/devices/serial_hardware.h"
#include "support/scripted_line.h"
#include "support/test_machine.h"

namespace {

pc::Config with_fossil() {
    pc::Config c;
    c.fossil = "stdio";
    return c;
}

struct FossilFixture : ::testing::Test {
    // The machine must be declared before the wire, since members are initialised in order and the
    // wire is attached to this machine.
    test::TestMachine tm{with_fossil()};
    std::shared_ptr<test::ScriptedWire> wire = test::attach_scripted_fossil(tm.machine);

    // DX picks the port, 0 being the first. The same registers go in and come out, so the result
    // holds the driver's answer.
    pc::Regs call(uint8_t ah, uint8_t al = 0) {
        pc::Regs r{};
        r.h.ah = ah;
        r.h.al = al;
        r.x.dx = 0;
        pc::int86(0x14, &r, &r);
        return r;
    }
};

// Programs detect a FOSSIL by the word 1954h six bytes into the INT 14h handler, before they make
// any call to it.
TEST_F(FossilFixture, SignatureAtOffsetSixOfTheHandler) {
    pc::FarPtr v = pc::getvect(0x14);
    EXPECT_EQ(pc::peek(v.seg, uint16_t(v.off + 6)), 0x1954);
}

TEST(Fossil, NoneWithoutTheOption) {
    test::TestMachine tm;
    pc::FarPtr v = pc::getvect(0x14);
    EXPECT_NE(pc::peek(v.seg, uint16_t(v.off + 6)), 0x1954);
}

TEST_F(FossilFixture, InitialiseOpensTheLineAndAnswers) {
    // Attaching a wire does not open it; the initialise call does, and raises DTR with it.
    EXPECT_FALSE(wire->opened);
    pc::Regs r = call(0x04);
    EXPECT_TRUE(wire->opened);
    EXPECT_TRUE(wire->dtr);
    EXPECT_EQ(r.x.ax, 0x1954);
}

// The byte holds the rate in bits 7-5, parity in 4-3, stop bits in 2 and word length in 1-0. 6Eh
// is 011 01 1 10: 600 bps, odd, two stop bits, seven data bits. Rates 000 and 001 mean 19200 and
// 38400 here.
TEST_F(FossilFixture, ParameterBytes) {
    call(0x04);
    struct Case {
        uint8_t param;
        int32_t rate;
        int bits;
        char parity;
        int stop;
    } cases[] = {{0x43, 300, 8, 'N', 1},   {0x83, 1200, 8, 'N', 1},  {0xA3, 2400, 8, 'N', 1},
                 {0xC3, 4800, 8, 'N', 1},  {0xE3, 9600, 8, 'N', 1},  {0x03, 19200, 8, 'N', 1},
                 {0x23, 38400, 8, 'N', 1}, {0x1A, 19200, 7, 'E', 1}, {0x6E, 600, 7, 'O', 2}};
    for (auto c : cases) {
        call(0x00, c.param);
        const auto& f = wire->formats.back();
        EXPECT_EQ(f.rate_bps, c.rate) << "case=" << int(c.param);
        EXPECT_EQ(f.data_bits, c.bits) << "case=" << int(c.param);
        EXPECT_EQ(f.parity, c.parity) << "case=" << int(c.param);
        EXPECT_EQ(f.stop_bits, c.stop) << "case=" << int(c.param);
    }
}

TEST_F(FossilFixture, SendStatusReceive) {
    call(0x04);
    call(0x01, 'h');
    // FFh is the telnet escape byte, so it shows that the driver passes a byte on once and
    // unchanged.
    call(0x01, 0xFF);
    tm.machine.idle();
    EXPECT_EQ(wire->sent, "h\xFF");
    pc::Regs s = call(0x03);
    EXPECT_EQ(s.h.ah & 0x01, 0) << "no data";
    EXPECT_NE(s.h.al & 0x80, 0) << "carrier";
    wire->typed = std::string(1, 'k');
    // The typed key is seen by the status call only after the machine has had a chance to fetch it
    // from the wire.
    tm.machine.idle();
    s = call(0x03);
    EXPECT_EQ(s.h.ah & 0x01, 0x01);
    pc::Regs r = call(0x02);
    EXPECT_EQ(r.h.ah, 0);
    EXPECT_EQ(r.h.al, 'k');
}

TEST_F(FossilFixture, ReceiveWithWaitEndsWhenTheCallerHangsUp) {
    call(0x04);
    wire->hung_up = true;
    // No key will ever come, so the wait must end on the lost carrier. Bit 7 of AH marks an answer
    // without a character.
    pc::Regs r = call(0x02);
    EXPECT_NE(r.h.ah & 0x80, 0);
    EXPECT_EQ(call(0x03).h.al & 0x80, 0);
}

// A paste longer than the driver's buffer: what does not fit waits in the
// line, and every byte arrives, in order, as the program reads.
TEST_F(FossilFixture, APasteLongerThanTheBufferLosesNothing) {
    call(0x04);
    std::string typed;
    // The repeating alphabet makes a lost or swapped byte show up in the final comparison.
    for (int i = 0; i < 5 * pc::Fossil::buffer_bytes; ++i) typed += char('a' + i % 26);
    wire->typed = typed;
    std::string got;
    while (got.size() < typed.size()) {
        pc::Regs r = call(0x02);  // receive with wait
        // This has to be an ASSERT: got does not grow without a byte, and the loop would not end.
        ASSERT_EQ(r.h.ah & 0x80, 0) << "at " << got.size();
        got += char(r.h.al);
    }
    EXPECT_EQ(got, typed);
}

TEST_F(FossilFixture, XoffHoldsOutputUntilXon) {
    call(0x04);
    // Bit 0 of AL asks that the caller's XOFF hold the output.
    call(0x0F, 0x03);
    wire->typed = std::string(1, '\x13');
    tm.machine.idle();
    call(0x01, 'a');
    tm.machine.idle();
    EXPECT_EQ(wire->sent, "");
    wire->typed = std::string(1, '\x11');
    // One idle takes in the XON, and the second gives the held byte its chance to go out.
    tm.machine.idle();
    tm.machine.idle();
    EXPECT_EQ(wire->sent, "a");
    EXPECT_EQ(call(0x03).h.ah & 0x01, 0) << "XON and XOFF are not data";
}

// Block transmit: as much as the line has room for, at once; AX says how much.
TEST_F(FossilFixture, BlockTransmitTakesWhatFitsAndSaysHowMuch) {
    call(0x04);
    std::string text(12000, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
    // Puts the bytes at 1000:0000, points ES:DI there with the count in CX, and returns AX, the
    // number taken.
    auto block = [&](size_t from, uint16_t count) {
        tm.machine.memory.write_block(pc::linear(0x1000, 0), text.data() + from, count);
        pc::Regs r{};
        pc::SegRegs s{};
        r.h.ah = 0x19;
        r.x.cx = count;
        r.x.di = 0;
        s.es = 0x1000;
        pc::int86x(0x14, &r, &r, &s);
        return r.x.ax;
    };
    EXPECT_EQ(block(0, 10), 10);
    tm.machine.idle();
    EXPECT_EQ(wire->sent, text.substr(0, 10));
    wire->accept_bytes = 0;  // the caller's side takes nothing more
    uint16_t first = block(10, 11990);
    EXPECT_GT(first, 0);
    EXPECT_LE(first, pc::host::Line::flush_at_bytes) << "one call takes one buffer at most";
    size_t taken = first;
    // Each call offers what is left after the bytes already taken, until the driver answers 0.
    for (uint16_t n; (n = block(10 + taken, uint16_t(11990 - taken))) > 0;) taken += n;
    EXPECT_LT(taken, 11990) << "a full line takes only what it can gather";
    EXPECT_LE(taken, 2 * pc::host::Line::flush_at_bytes);
    EXPECT_EQ(block(10 + taken, 100), 0) << "nothing more, and no wait";
    wire->accept_bytes = SIZE_MAX;
    tm.machine.idle();
    tm.machine.idle();
    // Exactly the bytes reported as taken must arrive, so a count in AX too high or too low fails
    // here.
    EXPECT_EQ(wire->sent, text.substr(0, 10 + taken));
}

TEST_F(FossilFixture, DtrLowHangsUpASocket) {
    wire->is_socket = true;
    call(0x04);
    call(0x06, 0);
    EXPECT_FALSE(wire->dtr);
}

}  // namespace
