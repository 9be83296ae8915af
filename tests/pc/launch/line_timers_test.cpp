// A line's timers fire while the program waits on the machine: a UTF-8
// character cut short is taken as '?' after its half second, and output
// held for the caller's CHARSET answer goes after its two seconds, whatever
// the caller does meanwhile; a key typed before it goes is read after it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "pc/host/line/line.h"
#include "pc/host/line/transports.h"
#include "pc/launch/lines.h"
#include "support/callers.h"
#include "support/test_machine.h"

namespace {

using pc::host::Line;

constexpr int64_t tick_ns = int64_t{pc::Machine::tick_ms} * 1'000'000;

pc::Config with_fossil() {
    pc::Config c;
    c.fossil = "stdio";
    return c;
}

// A caller behind the FOSSIL on a real descriptor (the waits find it quiet),
// the port initialised: a pty, or a socket the door serves telnet on.
struct TimedLine {
    test::TestMachine tm{with_fossil()};
    test::PtyCaller pty;
    test::SocketPair pair{};
    TimedLine(pc::Charset charset, bool socket) {
        std::string error;
        std::unique_ptr<Line> line;
        if (socket) {
            pair = test::loopback_pair();
            line = std::make_unique<Line>("FOSSIL", pc::host::make_fd_transport(pair.door), true,
                                          true);
        } else {
            line =
                std::make_unique<Line>("FOSSIL", pc::host::make_transport(pty.path(), error), true);
        }
        line->set_charset(charset);
        pc::attach_fossil_line(tm.machine, std::move(line));
        call(0x04);
    }
    ~TimedLine() {
        if (pair.caller >= 0) close(pair.caller);
    }
    pc::Regs call(uint8_t ah, uint8_t al = 0) {
        pc::Regs r{};
        r.h.ah = ah;
        r.h.al = al;
        pc::int86(0x14, &r, &r);
        return r;
    }
};

TEST(LineTimers, ACharacterCutShortIsTakenAfterItsHalfSecond) {
    TimedLine t(pc::Charset::utf8, false);
    t.pty.send("\xE2");
    int64_t start = t.tm.machine.elapsed_ns();
    pc::Regs r = t.call(0x02);  // receive with wait
    int64_t waited = t.tm.machine.elapsed_ns() - start;
    EXPECT_EQ(r.h.ah, 0);
    EXPECT_EQ(r.h.al, '?');
    EXPECT_LE(waited, Line::partial_wait_ns + 2 * tick_ns);
}

// The caller never answers our CHARSET request (a client that ignores
// telnet options); the page goes after the bound, in CP437.
TEST(LineTimers, OutputHeldForACharsetAnswerGoesAfterItsBound) {
    TimedLine t(pc::Charset::automatic, true);
    std::string got;
    ASSERT_TRUE(test::read_until(t.pair.caller, got, 3, 2000)) << "the telnet offers";
    for (char c : std::string("page")) t.call(0x01, uint8_t(c));
    int64_t start = t.tm.machine.elapsed_ns();
    int64_t page_at = -1;
    t.tm.machine.at_every_entry([&] {
        if (page_at >= 0) return;
        char buf[256];
        ssize_t n = recv(t.pair.caller, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) got.append(buf, size_t(n));
        if (got.find("page") == std::string::npos) return;
        page_at = t.tm.machine.elapsed_ns();
        send(t.pair.caller, "x", 1, MSG_NOSIGNAL);  // the caller answers the page
    });
    pc::Regs r = t.call(0x02);  // the program waits for the caller's key
    EXPECT_EQ(r.h.al, 'x');
    ASSERT_GE(page_at, 0);
    EXPECT_LE(page_at - start, Line::charset_wait_ns + 2 * tick_ns);
}

// The caller types before the page is shown: the key waits with the page,
// so the caller has seen what the key answers by the time it is read.
TEST(LineTimers, AKeyTypedWhileTheAnswerIsAwaitedIsReadAfterThePage) {
    TimedLine t(pc::Charset::automatic, true);
    std::string got;
    ASSERT_TRUE(test::read_until(t.pair.caller, got, 3, 2000)) << "the telnet offers";
    send(t.pair.caller, "y", 1, MSG_NOSIGNAL);
    for (char c : std::string("page")) t.call(0x01, uint8_t(c));
    int64_t start = t.tm.machine.elapsed_ns();
    pc::Regs r = t.call(0x02);
    int64_t read_at = t.tm.machine.elapsed_ns();
    EXPECT_EQ(r.h.al, 'y');
    EXPECT_LE(read_at - start, Line::charset_wait_ns + 2 * tick_ns);
    test::read_until(t.pair.caller, got, got.size() + 4, 1000);
    EXPECT_NE(got.find("page"), std::string::npos) << "the page was out before its key was read";
}

}  // namespace
