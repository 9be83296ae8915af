// The real binary path: a small door over pc::run with a caller on a pty
// behind the UART model, or on a loopback telnet socket behind the FOSSIL.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/caller_screen.h"
#include "support/callers.h"

namespace {

// Each test starts the door as a child process, sends it a "g" and waits for as many bytes as the
// greeting has. Then it ends the call, with a "q" key or by losing the line, and expects exit
// status 0 either way. What changes is the line between the two: a pty behind a COM port, a pair
// of pipes, or a telnet socket that the door dials, listens on or inherits. The expected text is
// the same on all of them, apart from the name the door gives its line and one NUL on the
// inherited socket.
const std::string greeting_tail = "\x1b[0;37;40m\x1b[5;10Hkeys:";

// The three high bytes show that the line is 8-bit clean, and 0xFF is also the byte telnet must
// escape. The tail is a string of its own because the inherited-socket test puts a NUL between the
// CR and it.
std::string greeting(const char* via) {
    return std::string("\x1b[0;1;33;44mHello ") + via + " \xDB\xB2\xFF!\n\r" + greeting_tail;
}

// The door answers each key with its hex code, so "a", 0xFF, CR and "q" give these four groups;
// "q" also brings the goodbye and the exit.
const std::string echo = "[61][FF][0D][71]\n\rbye\n\r";

TEST(LineE2e, PtyCallerThroughTheUart) {
    test::PtyCaller caller;
    test::Child door({LINE_DOOR_BINARY, "--console=none", "--com2=" + caller.path(), "2"}, {});
    caller.send("g");
    std::string want = greeting("UART");
    ASSERT_TRUE(caller.read(want.size())) << door.log;
    EXPECT_EQ(caller.received, want);
    caller.send("a\xFF\rq");
    // The count is a running total from the start of the call, so the greeting's length is added
    // to the 23 bytes of the echo.
    ASSERT_TRUE(caller.read(want.size() + echo.size()));
    EXPECT_EQ(caller.received.substr(want.size()), echo);
    EXPECT_EQ(door.wait(), 0) << door.log;

    test::CallerScreen screen;
    screen.feed(caller.received);
    // In code page 437 the bytes DB, B2 and FF are the full block, the dark shade and the no-break
    // space.
    EXPECT_EQ(screen.row_text(1), "Hello UART \u2588\u2593\u00a0!");
    auto c = screen.cell(1, 1);
    EXPECT_TRUE(c.bold);
    // Bright yellow may be held as colour 3 with bold or as 11; the remainder by 8 is 3 for both.
    EXPECT_EQ(c.fg % 8, 3);
    EXPECT_EQ(c.bg, 4);
    // The greeting puts the cursor at row 5, column 10, hence nine blanks before the text.
    EXPECT_EQ(screen.row_text(5), "         keys:[61][FF][0D][71]");
    EXPECT_EQ(screen.cell(5, 10).bg, 0);
}

TEST(LineE2e, NonstandardIrqStillReceives) {
    for (const char* irq : {"5", "10"}) {
        test::PtyCaller caller;
        // The IRQ is given twice, to the modelled port and to the door as its last argument, and
        // the two must agree. 10 lies on a PC's second interrupt controller, 5 on the first.
        test::Child door({LINE_DOOR_BINARY, "--console=none",
                          "--com1=" + caller.path() + ",irq=" + irq, "1", irq},
                         {});
        caller.send("g");
        std::string want = greeting("UART");
        ASSERT_TRUE(caller.read(want.size())) << "case=" << irq << " " << door.log;
        caller.send("q");
        EXPECT_EQ(door.wait(), 0) << "case=" << irq;
    }
}

TEST(LineE2e, PtyHangUpEndsTheDoor) {
    test::PtyCaller caller;
    test::Child door({LINE_DOOR_BINARY, "--console=none", "--com1=" + caller.path(), "1"}, {});
    caller.send("g");
    ASSERT_TRUE(caller.read(greeting("UART").size()));
    caller.hang_up();
    EXPECT_EQ(door.wait(5000), 0) << door.log;
}

TEST(LineE2e, HangUpSignalsAreALostCarrier) {
    for (int sig : {SIGTERM, SIGHUP}) {
        test::PtyCaller caller;
        test::Child door({LINE_DOOR_BINARY, "--console=none", "--com1=" + caller.path(), "1"}, {});
        caller.send("g");
        ASSERT_TRUE(caller.read(greeting("UART").size())) << "case=" << sig;
        // The greeting has arrived by now, so the signal meets a door in the middle of a call.
        // Exit status 0 means it left by itself and was not killed by the signal.
        kill(door.pid(), sig);
        EXPECT_EQ(door.wait(5000), 0) << "case=" << sig << " " << door.log;
    }
}

TEST(LineE2e, StdioPairThroughTheFossil) {
    int to_door[2], from_door[2];
    // Close-on-exec keeps the test's own pipe ends out of the door. If the door held a copy of the
    // write end, closing it here would never give the door an end of file.
    ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
    std::string want = greeting("FOSSIL");
    {
        test::Child door({LINE_DOOR_BINARY, "--console=none", "--raw", "--fossil=stdio", "1"}, {},
                         "", to_door[0], from_door[1]);
        close(to_door[0]);
        close(from_door[1]);
        ASSERT_EQ(write(to_door[1], "g", 1), 1);
        std::string got;
        ASSERT_TRUE(test::read_until(from_door[0], got, want.size(), 10000)) << door.log;
        EXPECT_EQ(got, want) << "plain bytes, no telnet on stdio";
        close(to_door[1]);  // the BBS side goes away: carrier lost
        EXPECT_EQ(door.wait(5000), 0) << door.log;
    }
    close(from_door[0]);
}

TEST(LineE2e, TelnetCallerThroughTheFossil) {
    test::LoopbackListener listener;
    test::Child door({LINE_DOOR_BINARY, "--console=none",
                      "--fossil=connect:127.0.0.1:" + std::to_string(listener.port()), "1"},
                     {});
    int fd = listener.accept();
    ASSERT_GE(fd, 0) << door.log;
    test::TelnetCaller caller(fd);
    caller.read(1, 300);  // the door's offers, answered by the caller's client
    caller.send("g");
    std::string want = greeting("FOSSIL");
    ASSERT_TRUE(caller.read(want.size())) << door.log;
    // This holds only once binary mode is agreed: without it a NUL would follow the CR, as on the
    // inherited socket below.
    EXPECT_EQ(caller.data, want);
    EXPECT_NE(caller.raw.find("\xFF\xFF!"), std::string::npos) << "0xFF doubled on the wire";
    caller.send("a\xFF\rq");
    ASSERT_TRUE(caller.read(want.size() + echo.size()));
    EXPECT_EQ(caller.data.substr(want.size()), echo);
    EXPECT_EQ(door.wait(), 0) << door.log;
    std::string offers;
    for (const auto& o : caller.options) offers += o + ",";
    // Telnet option 0 is binary, 1 is echo and 3 is suppress-go-ahead.
    EXPECT_NE(offers.find("DO 0"), std::string::npos) << offers;
    EXPECT_NE(offers.find("WILL 1"), std::string::npos) << offers;
    EXPECT_NE(offers.find("WILL 3"), std::string::npos) << offers;
}

TEST(LineE2e, ListenerWaitsForOneTelnetCaller) {
    int port = test::free_loopback_port();
    test::Child door({LINE_DOOR_BINARY, "--console=none",
                      "--fossil=listen:127.0.0.1:" + std::to_string(port), "1"},
                     {});
    int fd = test::connect_loopback(port, 10000);
    ASSERT_GE(fd, 0) << door.log;
    test::TelnetCaller caller(fd);
    caller.read(1, 300);
    caller.send("g");
    std::string want = greeting("FOSSIL");
    ASSERT_TRUE(caller.read(want.size())) << door.log;
    EXPECT_EQ(caller.data, want);
    caller.close();  // the caller hangs up
    EXPECT_EQ(door.wait(5000), 0) << door.log;
}

TEST(LineE2e, InheritedSocketNoNewNegotiationAndKeptForTheBbs) {
    test::SocketPair pair = test::loopback_pair();
    std::string fd_arg = "--fossil=fd:" + std::to_string(pair.door);
    {
        test::Child door({LINE_DOOR_BINARY, "--console=none", fd_arg, "1"}, {pair.door});
        test::TelnetCaller caller(pair.caller);
        caller.send("g");
        // Binary was never agreed here, so a CR goes out as CR NUL.
        std::string want = std::string("\x1b[0;1;33;44mHello FOSSIL \xDB\xB2\xFF!\n\r") +
                           std::string(1, '\0') + greeting_tail;
        ASSERT_TRUE(caller.read(want.size())) << door.log;
        EXPECT_EQ(caller.data, want);
        EXPECT_TRUE(caller.options.empty());
        caller.send("q");
        EXPECT_EQ(door.wait(), 0) << door.log;
        // Closed, not shut down: the BBS's copy still reaches the caller.
        ASSERT_EQ(::write(pair.door, "back", 4), 4);
        std::string tail;
        // The door's goodbye is still unread ahead of these four bytes, so the loop takes at least
        // one more byte each time until "back" turns up or a read fails.
        while (tail.find("back") == std::string::npos &&
               test::read_until(pair.caller, tail, tail.size() + 1, 5000)) {
        }
        EXPECT_NE(tail.find("back"), std::string::npos);
        caller.close();
    }
    ::close(pair.door);
}

}  // namespace
