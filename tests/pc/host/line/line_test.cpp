#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "pc/host/line/line.h"
#include "pc/host/line/transports.h"
#include "support/callers.h"
#include "support/scripted_transport.h"

namespace {

using pc::host::Line;
using pc::host::LineFormat;

TEST(Transports, BadLinesGiveAMessage) {
    for (const char* line_text :
         {"", "ttyS0", "fd:", "fd:x", "fd:999", "listen:nowhere", "listen:127.0.0.1:99999",
          "connect:127.0.0.1", "connect:host:0", "socket:1"}) {
        std::string error;
        EXPECT_EQ(pc::host::make_transport(line_text, error), nullptr) << "case=" << line_text;
        EXPECT_FALSE(error.empty()) << "case=" << line_text;
    }
}

TEST(Transports, MissingDeviceIsADeadLine) {
    std::string error;
    Line line("COM1", pc::host::make_transport("/nonexistent/ttyS9", error), true);
    EXPECT_FALSE(line.open());
    EXPECT_FALSE(line.carrier());
    EXPECT_NE(line.error().find("/nonexistent/ttyS9"), std::string::npos);
}

TEST(Transports, NamesAndIpv6Resolve) {
    for (const char* line_text :
         {"listen:localhost:0", "listen:[::1]:0", "listen:::1:0", "listen:127.0.0.1:0,wait=5",
          "connect:localhost:9", "connect:[::1]:9"}) {
        std::string error;
        EXPECT_NE(pc::host::make_transport(line_text, error), nullptr)
            << "case=" << line_text << " " << error;
    }
    for (const char* line_text : {"listen:no.such.host.invalid:0", "connect:no.such.host.invalid:9",
                                  "listen:127.0.0.1:0,wait=x", "listen:127.0.0.1:0,wait=0"}) {
        std::string error;
        EXPECT_EQ(pc::host::make_transport(line_text, error), nullptr) << "case=" << line_text;
        EXPECT_FALSE(error.empty()) << "case=" << line_text;
    }
}

// What a line handed over as it is (stdio, fd:N) sends first and how it
// frames, with and without --telnet=server.
TEST(HandedOverLine, ServerNegotiationOnlyWhenAsked) {
    const std::string offers("\xFF\xFB\x00\xFF\xFD\x00\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03", 15);
    const std::string nvt("\xFF\xFF\r\0", 4);  // binary not agreed yet: CR NUL
    struct Case {
        const char* name;
        bool socket;
        bool telnet;
        bool serve;
        std::string wire;
        std::string read;  // of the caller's "a", IAC DO BINARY
    } cases[] = {
        {"stdio", false, true, false, "\xFF\r", std::string("a\xFF\xFD\x00", 4)},
        {"stdio served", false, true, true, offers + nvt, "a"},
        {"inherited socket", true, true, false, nvt, "a"},
        {"inherited socket served", true, true, true, offers + nvt, "a"},
        {"raw wins over server", true, false, true, "\xFF\r", std::string("a\xFF\xFD\x00", 4)},
    };
    for (const auto& c : cases) {
        auto wire = std::make_shared<test::ScriptedWire>();
        wire->is_socket = c.socket;
        wire->starts_negotiation = false;
        Line line("FOSSIL", test::scripted_transport(wire), c.telnet, c.serve);
        ASSERT_TRUE(line.open()) << "case=" << c.name;
        const uint8_t door[] = {0xFF, '\r'};
        line.write(door, 2);
        line.flush();
        EXPECT_EQ(wire->sent, c.wire) << "case=" << c.name;
        wire->typed = std::string("a\xFF\xFD\x00", 4);
        line.pump(0);
        std::string got;
        for (int b; (b = line.read_byte()) >= 0;) got += char(b);
        EXPECT_EQ(got, c.read) << "case=" << c.name;
    }
}

// A telnet caller who asks again and again (DONT ECHO, DO ECHO) and never
// reads: each request has an answer, and the answers wait unsent. Past a
// bound the line reads no more from that caller, so its memory stays bounded.
TEST(SocketLine, ACallerWhoAsksAndNeverReadsIsReadNoMore) {
    auto wire = std::make_shared<test::ScriptedWire>();
    wire->is_socket = true;
    wire->accept_bytes = 0;  // takes nothing
    std::string asks;
    while (asks.size() < (8u << 20)) asks += "\xFF\xFE\x01\xFF\xFD\x01";
    wire->typed = asks;
    Line line("FOSSIL", test::scripted_transport(wire), true);
    ASSERT_TRUE(line.open());
    for (int i = 0; i < 20000 && !wire->typed.empty(); ++i) {
        pc::Watch w;
        line.watch(w);
        line.pump(int64_t(i) * Line::read_interval_ns);
    }
    size_t read = asks.size() - wire->typed.size();
    EXPECT_GT(read, 0u);
    EXPECT_LE(read, 2 * Line::max_unsent_bytes) << "answers for all of it would wait unsent";
    EXPECT_TRUE(line.carrier());
}

TEST(SocketLine, RawMeansNoTelnet) {
    test::SocketPair pair = test::loopback_pair();
    Line line("COM1", pc::host::make_fd_transport(dup(pair.door)), false);
    ASSERT_TRUE(line.open());
    const uint8_t bytes[] = {0xFF, '\r', 'x'};
    line.write(bytes, 3);
    line.flush();
    std::string got;
    ASSERT_TRUE(test::read_until(pair.caller, got, 3, 2000));
    EXPECT_EQ(got, "\xFF\rx");
    line.close();
    close(pair.door);
    close(pair.caller);
}

// A socket that takes each hand-over whole is handed twice as much the next
// time, up to 64 KB; a tty is handed 4 KB each time. One driver call never
// A socket that takes each hand-over whole is handed more each time, up to
// the line's largest; a pty (as a tty) is handed a tty's size each time. One
// driver call never takes more than one hand-over, so the caller's pause is
// looked for between. Nothing is lost.
TEST(Line, HandOverGrowsWhileTheHostKeepsUp) {
    std::vector<uint8_t> big(1 << 20);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t('a' + i % 26);
    test::SocketPair pair = test::loopback_pair();
    int roomy = 1 << 20;  // the kernel takes all of this test's bytes unread
    setsockopt(pair.door, SOL_SOCKET, SO_SNDBUF, &roomy, sizeof roomy);
    setsockopt(pair.caller, SOL_SOCKET, SO_RCVBUF, &roomy, sizeof roomy);
    test::PtyCaller pty;
    std::string error;
    struct Case {
        const char* name;
        std::unique_ptr<pc::host::Transport> transport;
        int caller_fd;
        bool grows;
        int hand_overs;  // no more than the host takes unread
    } cases[] = {
        {"socket", pc::host::make_fd_transport(pair.door), pair.caller, true, 8},
        {"pty", pc::host::make_transport(pty.path(), error), pty.fd(), false, 3},
    };
    for (Case& c : cases) {
        Line line(c.name, std::move(c.transport), false);
        ASSERT_TRUE(line.open()) << line.error();
        std::vector<size_t> taken;
        size_t sent = 0;
        for (int i = 0; i < c.hand_overs; ++i) {
            taken.push_back(line.write_some(big.data() + sent, big.size() - sent));
            sent += taken.back();
        }
        line.flush();
        for (size_t i = 0; i < taken.size(); ++i) {
            EXPECT_LE(taken[i], pc::host::HandOver::socket_bytes) << "case=" << c.name;
            if (i > 0) {
                EXPECT_GE(taken[i], taken[i - 1]) << "case=" << c.name << " at " << i;
            }
        }
        if (c.grows) {
            EXPECT_GT(taken.back(), taken.front()) << "case=" << c.name;
        } else {
            EXPECT_EQ(taken.back(), Line::flush_at_bytes) << "case=" << c.name;
            EXPECT_EQ(taken.front(), Line::flush_at_bytes) << "case=" << c.name;
        }
        // The caller reads it all; the line hands over what the host refused.
        std::string got;
        for (int i = 0; i < 1000 && got.size() < sent; ++i) {
            line.flush();
            test::read_until(c.caller_fd, got, sent, 20);
        }
        EXPECT_TRUE(got == std::string(big.begin(), big.begin() + ptrdiff_t(sent)))
            << "case=" << c.name;
        line.close();
    }
    close(pair.caller);
}

// The hand-over policy alone: doubling while the host takes each whole, up
// to the largest; back at a tty's size once it refuses any part; behind
// while more than that waits unsent.
TEST(HandOver, GrowsWhileTakenWholeAndFallsBackOnARefusal) {
    using pc::host::HandOver;
    HandOver h;
    h.set_socket(true);
    size_t before = h.size();
    for (int i = 0; i < 20; ++i) h.handed(true);
    EXPECT_GT(h.size(), before);
    EXPECT_EQ(h.size(), h.largest());
    h.handed(false);
    EXPECT_EQ(h.size(), HandOver::tty_bytes);
    EXPECT_FALSE(h.behind(HandOver::tty_bytes));
    EXPECT_TRUE(h.behind(HandOver::tty_bytes + 1));
    HandOver tty;
    for (int i = 0; i < 20; ++i) tty.handed(true);
    EXPECT_EQ(tty.size(), HandOver::tty_bytes) << "a tty's hand-over never grows";
    EXPECT_FALSE(tty.behind(1 << 20));
}

// A socket that refuses part of a hand-over (a caller who has fallen behind)
// holds the program until it has caught up, loses nothing, and is then handed
// 4 KB at a time again, as a tty is.
TEST(Line, ASocketThatFallsBehindIsBackAtATtysHandOver) {
    std::vector<uint8_t> text(1 << 20);
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t(i % 251);
    test::SocketPair pair = test::loopback_pair();
    int small = 16384;  // buffers far below what is written
    setsockopt(pair.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(pair.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    Line line("FOSSIL", pc::host::make_fd_transport(dup(pair.door)), false);
    ASSERT_TRUE(line.open());
    size_t sent = 0;
    for (size_t n;
         sent < text.size() && (n = line.write_some(&text[sent], text.size() - sent)) > 0;)
        sent += n;
    ASSERT_LT(sent, text.size()) << "the unread socket never refused";
    EXPECT_FALSE(line.has_room());
    // The caller reads everything (loopback delivers within the send, so what
    // is there can be read at once); the line hands over the rest.
    std::string got;
    for (int i = 0; i < 1000 && got.size() < sent; ++i) {
        line.flush();
        char buf[65536];
        for (ssize_t r; (r = recv(pair.caller, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
            got.append(buf, size_t(r));
    }
    EXPECT_TRUE(got == std::string(text.begin(), text.begin() + ptrdiff_t(sent)));
    EXPECT_TRUE(line.has_room());
    EXPECT_EQ(line.write_some(text.data(), text.size()), Line::flush_at_bytes);
    line.close();
    close(pair.door);
    close(pair.caller);
}

TEST(PtyLine, RawRateStopBitsAndNoHupcl) {
    test::PtyCaller caller;
    std::string error;
    Line line("COM1", pc::host::make_transport(caller.path(), error), true);
    LineFormat f;
    f.rate_bps = 2400;
    f.data_bits = 7;
    f.parity = 'E';
    f.stop_bits = 2;
    line.set_format(f);
    line.set_dtr(true);
    ASSERT_TRUE(line.open()) << line.error();
    EXPECT_TRUE(line.carrier());
    EXPECT_TRUE(line.cts()) << "a pty has no CTS wire: on";
    int fd = -1;
    for (int i = 3; i < 256; ++i) {
        char buf[64];
        std::string link = "/proc/self/fd/" + std::to_string(i);
        ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
        if (n > 0 && std::string(buf, size_t(n)) == caller.path()) fd = i;
    }
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B2400);
    // (A Linux pty keeps 8 bits without parity whatever it is told.)
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & HUPCL);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);

    line.write(reinterpret_cast<const uint8_t*>("hi\n"), 3);
    line.flush();
    ASSERT_TRUE(caller.read(3));
    EXPECT_EQ(caller.received, "hi\n") << "no output processing on the line";
    caller.send("k\r");
    for (int i = 0; i < 100 && line.input_size() < 2; ++i) {
        pc::Watch w;
        line.watch(w);
        poll(w.fds().data(), w.fds().size(), 50);
        line.pump(0);
    }
    EXPECT_EQ(line.read_byte(), 'k');
    EXPECT_EQ(line.read_byte(), '\r');

    caller.hang_up();
    pc::Watch w;
    line.watch(w);
    line.pump(0);
    EXPECT_FALSE(line.carrier());
}

TEST(SocketLine, ListenerTakesOneCallerAndNegotiates) {
    std::string error;
    auto t = pc::host::make_transport("listen:127.0.0.1:0", error);
    ASSERT_NE(t, nullptr) << error;
    std::vector<int> fds = t->fds();
    ASSERT_EQ(fds.size(), 1u);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(fds[0], reinterpret_cast<sockaddr*>(&a), &len), 0);
    EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    int caller_fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(caller_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    test::TelnetCaller caller(caller_fd);

    Line line("FOSSIL", std::move(t), true);
    ASSERT_TRUE(line.open()) << line.error();
    line.write(0xFF);
    line.write('x');
    line.flush();
    ASSERT_TRUE(caller.read(2));
    EXPECT_EQ(caller.data, "\xFFx");
    EXPECT_FALSE(caller.options.empty());

    caller.close();
    for (int i = 0; i < 100 && line.carrier(); ++i) {
        pc::Watch w;
        line.watch(w);
        poll(w.fds().data(), w.fds().size(), 50);
        line.pump(0);
    }
    EXPECT_FALSE(line.carrier()) << "peer closed: carrier lost";
}

TEST(SocketLine, InheritedDescriptorGetsItsFlagsBackAndCloexec) {
    test::SocketPair pair = test::loopback_pair();
    fcntl(pair.door, F_SETFD, 0);
    int flags = fcntl(pair.door, F_GETFL);
    std::string error;
    int dup_fd = dup(pair.door);
    {
        auto t = pc::host::make_transport("fd:" + std::to_string(dup_fd), error);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(fcntl(dup_fd, F_GETFD) & FD_CLOEXEC);
        Line line("FOSSIL", std::move(t), true);
        ASSERT_TRUE(line.open());
        EXPECT_TRUE(fcntl(pair.door, F_GETFL) & O_NONBLOCK);
        line.close();
    }
    EXPECT_EQ(fcntl(pair.door, F_GETFL), flags);
    EXPECT_EQ(fcntl(dup_fd, F_GETFD), -1) << "closed";
    ASSERT_EQ(write(pair.door, "ok", 2), 2) << "not shut down";
    std::string got;
    EXPECT_TRUE(test::read_until(pair.caller, got, 2, 2000));
    close(pair.door);
    close(pair.caller);
}

// A descriptor handed over as the caller's socket or terminal (a door32
// door's comm handle) is checked for what it is; "{}" stands for its number.
TEST(HandedLine, EachKindOfDescriptorIsToldApart) {
    test::PtyCaller pty;
    test::SocketPair pair = test::loopback_pair();
    fcntl(pair.door, F_SETFD, 0);
    int own[2] = {-1, -1}, inherited[2] = {-1, -1};
    ASSERT_EQ(pipe2(own, O_CLOEXEC), 0);
    ASSERT_EQ(pipe(inherited), 0);
    int listening = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listening, 1), 0);
    const int datagram = socket(AF_INET, SOCK_DGRAM, 0);
    const int unconnected = socket(AF_INET, SOCK_STREAM, 0);
    const int slave = open(pty.path().c_str(), O_RDWR | O_NOCTTY);
    struct Case {
        const char* name;
        int fd;
        std::string as_socket, as_terminal;  // "": taken
    } cases[] = {
        {"not open", 999, "descriptor {} is not open", "descriptor {} is not open"},
        {"the program's own", own[0],
         "descriptor {} was not handed over: the door itself has it open",
         "descriptor {} was not handed over: the door itself has it open"},
        {"pipe", inherited[0], "descriptor {} is not a socket", "descriptor {} is not a terminal"},
        {"listening socket", listening,
         "descriptor {} is a listening socket: the service needs Accept=yes",
         "descriptor {} is not a terminal"},
        {"datagram socket", datagram,
         "descriptor {} is a datagram socket, not a caller's connection",
         "descriptor {} is not a terminal"},
        {"socket with no caller", unconnected, "descriptor {} is a socket with no caller connected",
         "descriptor {} is not a terminal"},
        {"caller's socket", pair.door, "", "descriptor {} is not a terminal"},
        {"pty", slave, "descriptor {} is not a socket", ""},
    };
    auto with_fd = [](std::string text, int fd) {
        auto at = text.find("{}");
        return at == std::string::npos ? text : text.replace(at, 2, std::to_string(fd));
    };
    for (const Case& c : cases) {
        const int fd = c.fd;
        ASSERT_GE(fd, 0) << "case=" << c.name;
        std::string why;
        EXPECT_EQ(pc::host::is_handed_socket(fd, why), c.as_socket.empty()) << "case=" << c.name;
        EXPECT_EQ(why, with_fd(c.as_socket, fd)) << "case=" << c.name;
        why.clear();
        EXPECT_EQ(pc::host::is_handed_terminal(fd, why), c.as_terminal.empty())
            << "case=" << c.name;
        EXPECT_EQ(why, with_fd(c.as_terminal, fd)) << "case=" << c.name;
    }
    for (int fd : {pair.door, pair.caller, own[0], own[1], inherited[0], inherited[1], listening,
                   datagram, unconnected, slave})
        close(fd);
}

// A pty handed over open is set raw like a pty path, and given back as it
// came: its modes, its open file's flags, the descriptor closed.
TEST(HandedLine, ATerminalIsRawWhileServedAndGivenBackAsItCame) {
    test::PtyCaller caller;
    int slave = open(caller.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios cooked{};
    ASSERT_EQ(tcgetattr(slave, &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO;
    cooked.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &cooked), 0);
    const int flags = fcntl(slave, F_GETFL);
    const int handed = dup(slave);
    {
        Line line("FOSSIL", pc::host::make_tty_fd_transport(handed), true);
        ASSERT_TRUE(line.open()) << line.error();
        termios t{};
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
        EXPECT_FALSE(t.c_cflag & HUPCL);
        EXPECT_TRUE(fcntl(slave, F_GETFL) & O_NONBLOCK);
        line.write(reinterpret_cast<const uint8_t*>("hi\n"), 3);
        line.flush();
        ASSERT_TRUE(caller.read(3));
        EXPECT_EQ(caller.received, "hi\n") << "no output processing on the line";
        caller.send("k");
        for (int i = 0; i < 100 && line.input_size() < 1; ++i) {
            pc::Watch w;
            line.watch(w);
            poll(w.fds().data(), w.fds().size(), 50);
            line.pump(0);
        }
        EXPECT_EQ(line.read_byte(), 'k') << "a key without a line end";
        line.close();
    }
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_EQ(fcntl(slave, F_GETFL), flags);
    EXPECT_EQ(fcntl(handed, F_GETFD), -1) << "closed";
    close(slave);
}

}  // namespace
