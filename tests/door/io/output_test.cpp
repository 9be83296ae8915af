/*
 * Checks door output byte for byte as it arrives at a remote caller: text, colours, cursor moves
 * and the ANSI and RIP probes. The fixture opens a session on a simulated machine; a test calls
 * the door functions, then takes the bytes from the scripted wire through sent(), which empties it
 * for the next check. DoorSession is shared state, and some tests change its ansi or baud field
 * before they call. The last test runs a local session, where the port must stay closed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/io/output.h"
#include "door/io/serial.h"
#include "door/io/session_record.h"
#include "pc/models/devices/serial_hardware.h"
#include "support/remote_caller.h"
#include "support/test_machine.h"

namespace {

// A caller on COM1 through the built-in driver; what reaches the wire is checked.
struct Output : ::testing::Test {
    test::TestMachine tm;
    // Declared after tm, so it is destroyed first, while the machine still exists.
    test::RemoteCaller caller{tm.machine, 1, 9600};
    std::shared_ptr<test::ScriptedWire> wire = caller.wire;
    std::string sent() {
        pc::delay(1);
        std::string s = wire->sent;
        wire->sent.clear();
        return s;
    }
};

TEST(AttrToSgr, Table) {
    struct Case {
        int attr;
        // The PC attribute and SGR order red and blue differently: in 0x0E the colour is 14 = 8 +
        // 6, where 6 becomes 33 and the 8 becomes the 1 for bright. In 0x8D the top bit adds the 5
        // for blink.
        const char* sgr;
    } cases[] = {{0x07, "\x1b[0;37;40m"},     {0x0E, "\x1b[0;1;33;40m"},  {0x0C, "\x1b[0;1;31;40m"},
                 {0x8D, "\x1b[0;5;1;35;40m"}, {0x1F, "\x1b[0;1;37;44m"},  {0x70, "\x1b[0;30;47m"},
                 {0x63, "\x1b[0;36;43m"},     {0xFF, "\x1b[0;5;1;37;47m"}};
    for (auto c : cases) {
        // The longest sequence here, that for 0xFF, has 14 characters and a final NUL, 15 bytes in
        // all.
        char buf[16];
        EXPECT_STREQ(kit::attr_to_sgr(c.attr, buf), c.sgr) << "case=" << c.attr;
    }
}

TEST_F(Output, LineFeedGoesOutAsLfCr) {
    door_puts("a\nb\r\n");
    EXPECT_EQ(sent(), "a\n\rb\r\n\r");
}

TEST_F(Output, HighBytesPassUnchanged) {
    door_putc(0xDB);
    door_putc(0xFF);
    EXPECT_EQ(sent(), "\xDB\xFF");
}

TEST_F(Output, ColourAndCursor) {
    // The high bit of background 8 lands in the attribute's blink bit, giving 0x8D from the table
    // above.
    door_set_color(13, 8);
    EXPECT_EQ(sent(), "\x1b[0;5;1;35;40m");
    door_set_color(7, 0);
    EXPECT_EQ(sent(), "\x1b[0;37;40m");
    door_goto_xy(31, 7);
    EXPECT_EQ(sent(), "\x1b[7;31H");
    door_clear_screen();
    EXPECT_EQ(sent(), "\x1b[2J");
}

TEST_F(Output, WithoutAnsiNoSequences) {
    DoorSession.ansi = 0;
    door_set_color(14, 1);
    door_goto_xy(1, 1);
    EXPECT_EQ(sent(), "");
    door_clear_screen();
    EXPECT_EQ(sent(), "\x0C");
}

TEST_F(Output, PrintfReturnsWhatWasSent) {
    const std::string big(3000, 'x');
    struct Case {
        const char* name;
        std::function<int()> print;
        int count;
        std::string sent;
    };
    // The count is of characters before line ends are expanded: the first case returns 11 though
    // 12 bytes reach the wire.
    const Case cases[] = {
        {"formatted", [] { return door_printf("%d%% of %s\n", 42, "you"); }, 11, "42% of you\n\r"},
        {"cut at the buffer", [&] { return door_printf("%s", big.c_str()); }, 1023,
         std::string(1023, 'x')},
        {"stopped by a NUL", [] { return door_printf("ab%cde", 0); }, 2, "ab"},
        {"nothing", [] { return door_printf("%c", 0); }, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.print(), c.count) << "case=" << c.name;
        EXPECT_EQ(sent(), c.sent) << "case=" << c.name;
    }
}

TEST_F(Output, BellToTheCallerOnly) {
    door_bell();
    EXPECT_EQ(sent(), "\a");
}

// After carrier loss door_puts looks at the carrier first and leaves the port
// alone; door_set_color has no carrier test of its own and still goes to the
// driver (its send raises DTR), which drops what has no caller.
TEST_F(Output, NoCarrierNothingSentButColourStillTriesTheLine) {
    auto mcr = [this] { return pc::devices::serial(tm.machine).uarts[0].mcr; };
    wire->hung_up = true;
    pc::delay(1);
    // Lowering DTR first turns bit 0 of the modem control register into a trace: an attempt to
    // send would set it again.
    com_set_dtr(0);
    door_puts("lost");
    EXPECT_EQ(mcr() & 0x01, 0) << "the port untouched";
    door_set_color(7, 0);
    EXPECT_EQ(mcr() & 0x01, 0x01) << "the driver was asked to send";
    EXPECT_EQ(sent(), "");
}

TEST_F(Output, AnsiProbe) {
    wire->typed = "junk";
    pc::delay(1);
    wire->answer = "\x1b[12;40R";
    EXPECT_EQ(door_detect_ansi(), 1);
    // Four groups of backspace, space, backspace wipe the four probe bytes from a terminal that
    // printed them.
    EXPECT_EQ(sent(), "\x1b[6n\b \b\b \b\b \b\b \b");
    EXPECT_EQ(com_char_ready(), 0) << "reply swallowed";
    int64_t t0 = pc::clock_ms();
    EXPECT_EQ(door_detect_ansi(), 0);
    EXPECT_GE(pc::clock_ms() - t0, 3000);
}

TEST_F(Output, RipProbe) {
    wire->answer = "RIPSCRIP015400";
    EXPECT_EQ(door_detect_rip(), 1);
    EXPECT_EQ(sent(), "\x1b[!\b \b\b \b\b \b");
    DoorSession.baud = 1200;
    int64_t t0 = pc::clock_ms();
    EXPECT_EQ(door_detect_rip(), 0);
    EXPECT_GE(pc::clock_ms() - t0, 6000);
}

TEST(OutputLocal, NothingOnThePort) {
    test::TestMachine tm;
    auto wire = test::attach_scripted_com(tm.machine, 0);
    DoorSession = {};
    DoorSession.ansi = 1;
    door_puts("hi\n");
    door_set_color(14, 0);
    door_bell();
    EXPECT_EQ(door_detect_ansi(), 1);
    EXPECT_EQ(door_detect_rip(), 0);
    pc::delay(1);
    EXPECT_FALSE(wire->opened);
    EXPECT_EQ(wire->sent, "");
}

}  // namespace
