// A caller's line the program is handed open: which machine options keep
// their own line, a socket and a terminal served behind a FOSSIL made
// resident then, a refusal that changes nothing, and the console terminal
// that gives way to the line or, with --console=tty, refuses it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pc/core/pc.h"
#include "pc/launch/console_setup.h"
#include "pc/launch/handed_line.h"
#include "pc/launch/lines.h"
#include "support/callers.h"
#include "support/test_machine.h"

namespace {

// The vector is read afresh on each call, because taking a line may put a new INT 14h handler in
// place. Tests call this before and after to see whether that happened.
bool fossil_resident() {
    pc::FarPtr v = pc::getvect(0x14);
    return pc::peek(v.seg, uint16_t(v.off + 6)) == 0x1954;
}

// Leaves DX at 0, the first port, through the zeroed registers.
pc::Regs fossil(uint8_t ah, uint8_t al = 0) {
    pc::Regs r{};
    r.h.ah = ah;
    r.h.al = al;
    pc::int86(0x14, &r, &r);
    return r;
}

TEST(HandedLine, AMachineOptionNamingTheLineKeepsIt) {
    struct Case {
        const char* name;
        bool fossil;
        // Ports count from 1 but config.com from 0, so --com2 sets entry 1. A --com option keeps
        // only its own port: with --com2 given, COM1 can still be handed over and COM2 cannot.
        int com_given;  // 1-4, or 0
        int port;
        bool takes;
    } cases[] = {
        {"no line option", false, 0, 1, true},   {"--fossil", true, 0, 1, false},
        {"--com1 for COM1", false, 1, 1, false}, {"--com2 for COM1", false, 2, 1, true},
        {"--com2 for COM2", false, 2, 2, false},
    };
    for (const Case& c : cases) {
        pc::Config config;
        if (c.fossil) config.fossil = "stdio";
        if (c.com_given) config.com[size_t(c.com_given - 1)].given = true;
        test::TestMachine tm(config);
        // Until the lines are offered the answer is no in every case, even where no option claims
        // the port.
        EXPECT_FALSE(pc::takes_handed_line(c.port)) << "case=" << c.name << ": none offered yet";
        pc::offer_handed_lines(tm.machine);
        EXPECT_EQ(pc::takes_handed_line(c.port), c.takes) << "case=" << c.name;
    }
}

// Served as --fossil=fd:N serves it: telnet framing, no negotiation of ours.
TEST(HandedLine, ASocketIsServedBehindAFossilMadeResident) {
    test::TestMachine tm;
    pc::offer_handed_lines(tm.machine);
    test::SocketPair pair = test::loopback_pair();
    // Clears close-on-exec, so that finding the flag set further down proves that taking the line
    // set it.
    fcntl(pair.door, F_SETFD, 0);
    EXPECT_FALSE(fossil_resident());
    char why[128] = {};
    // Once this succeeds the machine's line owns the descriptor, so the test closes only the
    // caller's end.
    ASSERT_TRUE(pc::take_handed_line(pc::HandedLine::socket, pair.door, why, sizeof why)) << why;
    EXPECT_TRUE(fossil_resident());
    EXPECT_TRUE(fcntl(pair.door, F_GETFD) & FD_CLOEXEC) << "no child gets the caller's line";
    EXPECT_FALSE(pc::takes_handed_line(1)) << "the machine has its line now";
    // The driver is resident already, but as with any FOSSIL the program initialises it before it
    // sends.
    fossil(0x04);
    fossil(0x01, 0xFF);
    fossil(0x01, 'A');
    tm.machine.flush_host();
    std::string got;
    ASSERT_TRUE(test::read_until(pair.caller, got, 3, 5000));
    // Two bytes sent must arrive as three, FFh doubled and then A. A telnet request sent first
    // would fill the start of got and fail the comparison. The literal is split because "\xFFA"
    // would be read as one hex escape.
    EXPECT_EQ(got,
              "\xFF\xFF"
              "A")
        << "IAC doubled, nothing asked first";
    ASSERT_EQ(write(pair.caller, "k", 1), 1);
    EXPECT_EQ(fossil(0x02).h.al, 'k');
    pc::lines(tm.machine).close();
    close(pair.caller);
}

TEST(HandedLine, ATerminalIsServedBehindTheFossil) {
    test::TestMachine tm;
    pc::offer_handed_lines(tm.machine);
    test::PtyCaller caller;
    // O_NOCTTY keeps the pty from becoming the test process's controlling terminal.
    int slave = open(caller.path().c_str(), O_RDWR | O_NOCTTY);
    char why[128] = {};
    ASSERT_TRUE(pc::take_handed_line(pc::HandedLine::terminal, slave, why, sizeof why)) << why;
    EXPECT_TRUE(fossil_resident());
    fossil(0x04);
    fossil(0x01, 0xFF);
    fossil(0x01, '\n');
    tm.machine.flush_host();
    ASSERT_TRUE(caller.read(2));
    // Exactly two bytes show both halves: telnet would have doubled FFh, and a terminal's usual
    // output processing would have turned the line feed into CR LF.
    EXPECT_EQ(caller.received, "\xFF\n") << "no telnet, no output processing";
    pc::lines(tm.machine).close();
}

TEST(HandedLine, ARefusalChangesNothing) {
    test::TestMachine tm;
    pc::offer_handed_lines(tm.machine);
    int p[2];
    // A pipe is an open, valid descriptor of the wrong kind, so the refusal comes from what it is
    // and not from a bad number.
    ASSERT_EQ(pipe(p), 0);
    char why[128] = {};
    EXPECT_FALSE(pc::take_handed_line(pc::HandedLine::socket, p[0], why, sizeof why));
    EXPECT_EQ(why, "descriptor " + std::to_string(p[0]) + " is not a socket");
    EXPECT_FALSE(fossil_resident());
    EXPECT_EQ(pc::lines(tm.machine).line(pc::Lines::fossil_index), nullptr);
    // pipe() leaves close-on-exec clear, so a set flag here would mean the refused descriptor had
    // been altered.
    EXPECT_EQ(fcntl(p[0], F_GETFD) & FD_CLOEXEC, 0);
    // A refused descriptor stays with whoever offered it, so the test closes both ends itself.
    close(p[0]);
    close(p[1]);
}

// The console is never the caller's line, whichever comes first.
TEST(HandedLine, TheConsoleTerminalGivesWayUnlessTheSysopAskedForIt) {
    // Both modes run the same steps and differ in who wins: in automatic mode the console lets go
    // and the line is taken, while with tty the console stays and the line is refused.
    for (pc::ConsoleMode mode : {pc::ConsoleMode::automatic, pc::ConsoleMode::tty}) {
        const bool tty = mode == pc::ConsoleMode::tty;
        int master = -1, slave = -1;
        winsize ws{25, 80, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        fcntl(master, F_SETFL, O_NONBLOCK);
        pc::Config config;
        config.console = mode;
        test::TestMachine tm(config);
        pc::offer_handed_lines(tm.machine);
        setenv("TERM", "xterm-256color", 1);
        std::string error;
        ASSERT_TRUE(pc::attach_terminal(tm.machine, slave, error)) << error;
        // Opens the same terminal a second time under another descriptor number. The clash
        // therefore has to be found from the terminal behind the descriptor, as comparing the
        // numbers would miss it.
        int handed = open(ttyname(slave), O_RDWR | O_NOCTTY);
        char why[128] = {};
        EXPECT_EQ(pc::take_handed_line(pc::HandedLine::terminal, handed, why, sizeof why), !tty)
            << "case=" << tty;
        if (tty) {
            // The message names the descriptor that was offered, not the one the console holds,
            // though both lead to the same terminal.
            EXPECT_EQ(why, "descriptor " + std::to_string(handed) +
                               " is the console's terminal, which --console=tty keeps for the "
                               "sysop");
            EXPECT_TRUE(pc::is_console_terminal(tm.machine, slave));
        } else {
            EXPECT_FALSE(pc::is_console_terminal(tm.machine, slave)) << "headless now";
            // A negative descriptor means that the console has no terminal left.
            EXPECT_LT(tm.machine.console().terminal_fd(), 0);
        }
        // The console and the lines let go of the terminal before its descriptors are closed
        // below, so neither is left using a closed one.
        pc::detach_console(tm.machine);
        pc::lines(tm.machine).close();
        // Only the refused descriptor is closed here; in automatic mode the line took it over, and
        // closing the machine's lines deals with it.
        if (tty) close(handed);
        close(slave);
        close(master);
    }
}

}  // namespace
