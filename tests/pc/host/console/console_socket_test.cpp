// The door's side of the console socket with a test machine and a client of
// the test's own: the socket's creation rules, the page sent and kept up,
// keys, a client that falls behind, garbage, a second attach.
#include "pc/host/console/console_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/host/console/console_frames.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/bios/video.h"
#include "support/callers.h"
#include "support/test_machine.h"

namespace {

namespace wire = pc::console_wire;
constexpr uint32_t page_base = 0xB8000;

pc::Config socket_config(const std::string& path) {
    pc::Config c;
    c.console = pc::ConsoleMode::socket;
    c.console_socket = path;
    return c;
}

int connect_to(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The test's client: says hello, then rebuilds the page from what arrives.
struct Client {
    int fd = -1;
    wire::FrameReader reader;
    pc::TextPage page;
    std::string refused;
    size_t bytes = 0;
    int full_pages = 0;
    bool bad = false;
    explicit Client(const std::string& path, wire::HelloKind kind = wire::HelloKind::attach) {
        fd = connect_to(path);
        std::string hello;
        wire::put_hello(hello, kind);
        if (fd >= 0) send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    }
    ~Client() {
        if (fd >= 0) close(fd);
    }
    void send_bytes(const std::string& b) const { send(fd, b.data(), b.size(), MSG_NOSIGNAL); }
    // Takes what the door has sent so far; false once the door closed.
    bool take(size_t max_bytes = size_t(-1)) {
        uint8_t buf[4096];
        while (max_bytes > 0) {
            ssize_t n = recv(fd, buf, std::min(sizeof buf, max_bytes), MSG_DONTWAIT);
            if (n == 0) return false;
            if (n < 0) return true;
            bytes += size_t(n);
            max_bytes -= size_t(n);
            size_t off = 0;
            while (off < size_t(n)) {
                size_t used = 0;
                auto st = reader.feed(buf + off, size_t(n) - off, used);
                off += used;
                if (st == wire::FrameReader::Status::bad) bad = true;
                if (st != wire::FrameReader::Status::frame) continue;
                const wire::Frame& f = reader.frame();
                if (f.type == wire::FrameType::cells && f.size == 2 + 2 * pc::TextPage::cell_count)
                    ++full_pages;
                if (f.type == wire::FrameType::cells) wire::read_cells(f, page);
                if (f.type == wire::FrameType::state) wire::read_state(f, page);
                if (f.type == wire::FrameType::refused) refused = wire::read_text(f);
            }
        }
        return true;
    }
};

struct SocketMachine {
    test::TempDir dir;
    std::string path = dir / "node1.sock";
    test::TestMachine tm{socket_config(path)};
    bool started = false;
    SocketMachine() {
        std::string error;
        started = pc::start_socket_console(tm.machine, error);
        EXPECT_TRUE(started) << error;
    }
    ~SocketMachine() {
        if (started) pc::stop_socket_console(tm.machine, 0);
    }
    // A few waits of the door's: the console is served at each.
    void idle(int times = 3) {
        for (int i = 0; i < times; ++i) tm.machine.idle();
    }
    void put_cell(size_t i, uint16_t cell) {
        tm.machine.memory.write16(page_base + uint32_t(i) * 2, cell);
    }
    bool page_equals(const Client& c) const {
        for (size_t i = 0; i < pc::TextPage::cell_count; ++i)
            if (c.page.cells[i] != tm.machine.memory.read16(page_base + uint32_t(i) * 2))
                return false;
        return true;
    }
};

TEST(ConsoleSocket, PathRules) {
    struct Case {
        const char* name;
        void (*prepare)(const std::string& path);
        bool starts;
    } cases[] = {
        {"nothing there", [](const std::string&) {}, true},
        {"stale socket", [](const std::string& p) { test::leave_stale_socket(p); }, true},
        {"a regular file",
         [](const std::string& p) { ASSERT_EQ(close(creat(p.c_str(), 0600)), 0); }, false},
        {"a directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, false},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        std::string path = dir / "node.sock";
        c.prepare(path);
        test::TestMachine tm(socket_config(path));
        mode_t old_mask = umask(0);
        std::string error;
        bool started = pc::start_socket_console(tm.machine, error);
        umask(old_mask);
        EXPECT_EQ(started, c.starts) << "case=" << c.name << " " << error;
        struct stat st {};
        if (started) {
            ASSERT_EQ(lstat(path.c_str(), &st), 0) << "case=" << c.name;
            EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "case=" << c.name;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "case=" << c.name;
            pc::stop_socket_console(tm.machine, 0);
            EXPECT_NE(lstat(path.c_str(), &st), 0) << "case=" << c.name << ": removed at the end";
            EXPECT_NE(lstat((path + ".lock").c_str(), &st), 0) << "case=" << c.name;
        } else {
            EXPECT_NE(error.find(path), std::string::npos) << "case=" << c.name << " " << error;
            EXPECT_EQ(lstat(path.c_str(), &st), 0) << "case=" << c.name << ": left alone";
        }
    }
}

TEST(ConsoleSocket, ALiveSocketIsRefused) {
    SocketMachine first;
    ASSERT_TRUE(first.started);
    test::TestMachine second(socket_config(first.path));
    std::string error;
    EXPECT_FALSE(pc::start_socket_console(second.machine, error));
    EXPECT_NE(error.find("live"), std::string::npos) << error;
}

// Two doors find one stale socket at once: exactly one replaces it. (The
// first is made to look stale behind its back: its socket file gone, a dead
// one in its place, as the second would find it in the moment between.)
TEST(ConsoleSocket, OfTwoDoorsOnOneStaleSocketOnlyOneRuns) {
    SocketMachine first;
    ASSERT_TRUE(first.started);
    ASSERT_EQ(unlink(first.path.c_str()), 0);
    test::leave_stale_socket(first.path);
    test::TestMachine second(socket_config(first.path));
    std::string error;
    EXPECT_FALSE(pc::start_socket_console(second.machine, error));
    EXPECT_NE(error.find("live"), std::string::npos) << error;
}

TEST(ConsoleSocket, TheClientGetsThePageThenOnlyChangesAndSendsKeys) {
    SocketMachine sm;
    sm.put_cell(0, 0x1F41);
    sm.put_cell(1999, 0x4E5A);
    Client c(sm.path);
    sm.idle();
    ASSERT_TRUE(c.take());
    EXPECT_FALSE(c.bad);
    EXPECT_EQ(c.full_pages, 1);
    EXPECT_TRUE(sm.page_equals(c));

    // Nothing changes: nothing is sent.
    size_t before = c.bytes;
    sm.idle(20);
    ASSERT_TRUE(c.take());
    EXPECT_EQ(c.bytes, before);

    // One cell changes: a small update, not a page.
    sm.put_cell(1000, 0x0758);
    sm.idle();
    ASSERT_TRUE(c.take());
    EXPECT_TRUE(sm.page_equals(c));
    EXPECT_LT(c.bytes - before, 64u);
    EXPECT_EQ(c.full_pages, 1);

    std::string keys;
    wire::put_key(keys, 0x4400);  // F10
    wire::put_key(keys, 0x2000);  // ALT+D
    c.send_bytes(keys);
    sm.idle();
    ASSERT_EQ(pc::key_queue(sm.tm.machine).pop(), 0x4400);
    ASSERT_EQ(pc::key_queue(sm.tm.machine).pop(), 0x2000);
}

TEST(ConsoleSocket, AClientThatFallsBehindGetsAFreshPage) {
    SocketMachine sm;
    Client c(sm.path);
    int small = 4096;
    setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sm.idle();
    // The door changes the whole page 500 times while the client reads nothing.
    for (int round = 0; round < 500; ++round) {
        for (size_t i = 0; i < pc::TextPage::cell_count; ++i)
            sm.put_cell(i, uint16_t(0x0700 | ((i + round) & 0xFF)));
        sm.idle(1);
    }
    // Far less than 500 pages were kept for it.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(c.take(16 * 1024));
        sm.idle(1);
    }
    EXPECT_FALSE(c.bad);
    EXPECT_LT(c.bytes, size_t(100 * 4096));
    EXPECT_GE(c.full_pages, 2);
    EXPECT_TRUE(sm.page_equals(c));
}

TEST(ConsoleSocket, GarbageDropsTheClientAndAnotherMayAttach) {
    SocketMachine sm;
    {
        Client c(sm.path);
        sm.idle();
        ASSERT_TRUE(c.take());
        c.send_bytes("GET / HTTP/1.0\r\n\r\n");
        sm.idle();
        while (c.take()) sm.idle(1);  // closed by the door
    }
    Client next(sm.path);
    sm.idle();
    ASSERT_TRUE(next.take());
    EXPECT_EQ(next.full_pages, 1);
    EXPECT_EQ(next.refused, "");
}

TEST(ConsoleSocket, ASecondAttachIsToldWhoHoldsTheNode) {
    SocketMachine sm;
    Client first(sm.path);
    sm.idle();
    Client second(sm.path);
    sm.idle();
    EXPECT_FALSE(second.take());
    EXPECT_NE(second.refused.find("held by process " + std::to_string(getpid())), std::string::npos)
        << second.refused;
    EXPECT_EQ(second.full_pages, 0);
    ASSERT_TRUE(first.take());
    EXPECT_EQ(first.full_pages, 1);
}

TEST(ConsoleSocket, AListingIsAnsweredWhileASysopIsAttached) {
    SocketMachine sm;
    Client sysop(sm.path);
    sm.idle();
    Client query(sm.path, wire::HelloKind::query);
    sm.idle();
    uint8_t buf[256];
    ssize_t n = recv(query.fd, buf, sizeof buf, MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    wire::FrameReader r;
    size_t used = 0;
    ASSERT_EQ(r.feed(buf, size_t(n), used), wire::FrameReader::Status::frame);
    wire::NodeInfo info;
    ASSERT_TRUE(wire::read_node_info(r.frame(), info));
    EXPECT_EQ(info.pid, uint32_t(getpid()));
}

// The drop to the shell runs in the client: the door waits for its end, or
// for the client to go away; with nobody attached there is no shell.
TEST(ConsoleSocket, TheShellRunsInTheClient) {
    struct Case {
        const char* name;
        bool attach;
        bool shell_ends;  // else the client goes away
        int status;
    } cases[] = {
        {"the shell exits", true, true, 7},
        {"the client goes away", true, false, -1},
        {"nobody attached", false, false, -1},
    };
    for (const Case& c : cases) {
        SocketMachine sm;
        std::unique_ptr<Client> client;
        if (c.attach) {
            client = std::make_unique<Client>(sm.path);
            sm.idle();
            ASSERT_TRUE(client->take()) << "case=" << c.name;
            if (c.shell_ends) {
                std::string done;
                wire::put_status(done, wire::FrameType::shell_done, 7);
                client->send_bytes(done);
            } else {
                shutdown(client->fd, SHUT_WR);
            }
        }
        int status = 0;
        ASSERT_TRUE(pc::socket_console_shell(sm.tm.machine, "Type EXIT\n", status))
            << "case=" << c.name;
        EXPECT_EQ(status, c.status) << "case=" << c.name;
        if (c.shell_ends) {
            std::string got(256, '\0');
            ssize_t n = recv(client->fd, got.data(), got.size(), MSG_DONTWAIT);
            ASSERT_GT(n, 0) << "case=" << c.name;
            got.resize(size_t(n));
            std::string want;
            wire::put_text(want, wire::FrameType::shell, "Type EXIT\n");
            EXPECT_NE(got.find(want), std::string::npos) << "case=" << c.name;
        }
    }
}

TEST(ConsoleSocket, TheEndIsToldToTheClient) {
    auto sm = std::make_unique<SocketMachine>();
    Client c(sm->path);
    sm->idle();
    ASSERT_TRUE(c.take());
    pc::stop_socket_console(sm->tm.machine, 3);
    sm->started = false;
    uint8_t buf[64];
    ssize_t n = recv(c.fd, buf, sizeof buf, 0);
    ASSERT_EQ(n, 7);
    wire::FrameReader r;
    size_t used = 0;
    ASSERT_EQ(r.feed(buf, 7, used), wire::FrameReader::Status::frame);
    int32_t status = 0;
    ASSERT_TRUE(wire::read_status(r.frame(), status));
    EXPECT_EQ(r.frame().type, wire::FrameType::bye);
    EXPECT_EQ(status, 3);
}

// A sysop's client closed without a bye, and another attaches at once: the
// old one's end is seen first, and the new one is welcome.
TEST(ConsoleSocket, AReattachRightAfterACloseWithoutAByeIsWelcome) {
    SocketMachine sm;
    auto first = std::make_unique<Client>(sm.path);
    sm.idle();
    ASSERT_TRUE(first->take());
    first.reset();  // closed, no bye
    Client second(sm.path);
    sm.idle(1);
    ASSERT_TRUE(second.take());
    EXPECT_EQ(second.refused, "");
    EXPECT_EQ(second.full_pages, 1);
}

// The client's keys come in at the program's waits only: while it is busy
// (entry points, looks, flushes) none is taken, so a flood of keys cannot
// keep the BIOS buffer full.
TEST(ConsoleSocket, KeysComeInAtWaitsOnly) {
    SocketMachine sm;
    Client c(sm.path);
    sm.idle();
    ASSERT_TRUE(c.take());
    std::string keys;
    for (int i = 0; i < 5; ++i) wire::put_key(keys, uint16_t(0x1E61 + i));
    c.send_bytes(keys);
    pc::KeyQueue& q = pc::key_queue(sm.tm.machine);
    for (int i = 0; i < 200; ++i) {
        sm.tm.machine.flush_host();
        pc::pokeb(0xB800, 0, 'x');  // busy: entry points, no wait
        (void)pc::peekb(0xB800, 0);
    }
    EXPECT_TRUE(q.empty());
    sm.idle(1);
    EXPECT_EQ(q.room(), pc::KeyQueue::capacity - 5);
}

// A connection is taken only once a look says one waits: at the wait that
// finds it, or at the door's look every few ms while it is busy; a listing
// asked either way is answered.
TEST(ConsoleSocket, AConnectionIsTakenAtAWaitOrABusyLook) {
    for (bool busy : {false, true}) {
        const char* name = busy ? "busy" : "a wait";
        SocketMachine sm;
        sm.idle(2);  // nobody there: nothing to take
        Client c(sm.path, wire::HelloKind::query);
        if (busy) {
            for (uint32_t i = 0; i < 2 * pc::Machine::entry_pace; ++i) {
                sm.tm.clock.advance_ms(1);
                pc::pokeb(0xB800, 0, 'x');  // entry points, no wait
                (void)pc::peekb(0xB800, 0);
            }
        } else {
            sm.idle(1);
        }
        EXPECT_FALSE(c.take()) << "case=" << name << ": answered and closed";
        EXPECT_GT(c.bytes, 0u) << "case=" << name;
    }
}

// A connection open but silent: after all the time taken for a hello is up
// (5 s on the machine's clock), the door drops it, and not before.
TEST(ConsoleSocket, AConnectionThatNeverSaysHelloIsDropped) {
    SocketMachine sm;
    int fd = connect_to(sm.path);
    ASSERT_GE(fd, 0);
    auto closed = [fd] {
        char b = 0;
        return recv(fd, &b, 1, MSG_DONTWAIT) == 0;
    };
    int64_t start = sm.tm.machine.elapsed_ns();
    while (sm.tm.machine.elapsed_ns() - start < 4'900'000'000) sm.idle(1);
    EXPECT_FALSE(closed()) << "still waited for";
    while (sm.tm.machine.elapsed_ns() - start < 5'200'000'000) sm.idle(1);
    EXPECT_TRUE(closed());
    close(fd);
}

// More connections waiting for their hello than the door keeps: the oldest
// gives way; the newer ones still attach.
TEST(ConsoleSocket, TheOldestWaitingConnectionGivesWay) {
    SocketMachine sm;
    std::vector<int> fds;
    for (int i = 0; i < 5; ++i) {
        fds.push_back(connect_to(sm.path));
        ASSERT_GE(fds.back(), 0);
        sm.idle(1);
    }
    auto closed = [](int fd) {
        char b = 0;
        return recv(fd, &b, 1, MSG_DONTWAIT) == 0;
    };
    EXPECT_TRUE(closed(fds[0])) << "the oldest";
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(closed(fds[i])) << "case=connection " << i;
    std::string hello;
    wire::put_hello(hello, wire::HelloKind::query);
    send(fds[4], hello.data(), hello.size(), MSG_NOSIGNAL);
    sm.idle();
    uint8_t buf[256];
    EXPECT_GT(recv(fds[4], buf, sizeof buf, MSG_DONTWAIT), 0) << "answered";
    for (int fd : fds) close(fd);
}

TEST(ConsoleSocket, AClientOfAnotherVersionIsToldWhy) {
    SocketMachine sm;
    int fd = connect_to(sm.path);
    ASSERT_GE(fd, 0);
    const uint8_t hello[2] = {uint8_t(wire::version + 1), uint8_t(wire::HelloKind::attach)};
    std::string frame;
    wire::put_frame(frame, wire::FrameType::hello, hello, sizeof hello);
    send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    sm.idle();
    uint8_t buf[512];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    wire::FrameReader r;
    size_t used = 0;
    ASSERT_EQ(r.feed(buf, size_t(n), used), wire::FrameReader::Status::frame);
    EXPECT_EQ(r.frame().type, wire::FrameType::refused);
    EXPECT_EQ(wire::read_text(r.frame()), "the door speaks console version " +
                                              std::to_string(wire::version) + ", the client " +
                                              std::to_string(wire::version + 1));
    close(fd);
}

// More keys than the BIOS buffer holds, sent at once: they wait in the
// socket and every one arrives, in order, as the program takes them.
TEST(ConsoleSocket, KeysWaitWhileTheBiosBufferIsFull) {
    SocketMachine sm;
    Client c(sm.path);
    sm.idle();
    ASSERT_TRUE(c.take());
    std::string keys;
    for (int i = 0; i < 60; ++i) wire::put_key(keys, uint16_t(0x1E00 + i));
    c.send_bytes(keys);
    pc::KeyQueue& q = pc::key_queue(sm.tm.machine);
    std::vector<uint16_t> got;
    for (int round = 0; round < 100 && got.size() < 60; ++round) {
        sm.idle(1);
        EXPECT_LE(q.room(), pc::KeyQueue::capacity);
        for (int i = 0; i < 7 && !q.empty(); ++i) got.push_back(q.pop());
    }
    ASSERT_EQ(got.size(), 60u);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(got[size_t(i)], uint16_t(0x1E00 + i)) << "case=" << i;
}

// A client that takes nothing at the end: the last page and the bye get
// their second, and the door's end is not held past it.
TEST(ConsoleSocket, AClientStuckAtTheByeDoesNotHoldTheEnd) {
    auto sm = std::make_unique<SocketMachine>();
    Client c(sm->path);
    sm->idle();
    // The client reads nothing while the page changes until its socket is full.
    for (int round = 0; round < 200; ++round) {
        for (size_t i = 0; i < pc::TextPage::cell_count; ++i)
            sm->put_cell(i, uint16_t(0x0700 | ((i + round) & 0xFF)));
        sm->tm.machine.flush_host();
    }
    int64_t start = sm->tm.machine.elapsed_ns();
    pc::stop_socket_console(sm->tm.machine, 0);
    sm->started = false;
    EXPECT_LE(sm->tm.machine.elapsed_ns() - start,
              1'000'000'000 + int64_t{pc::Machine::tick_ms} * 1'000'000);
}

// A client that connects and never reads while the door rewrites the page
// for a megabyte: the door keeps only a bounded backlog for it, and its own
// work goes on without a wait for the client.
TEST(ConsoleSocket, AClientThatNeverReadsCostsTheDoorNothing) {
    SocketMachine sm;
    Client c(sm.path);
    int small = 4096;
    setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sm.idle();
    int64_t waits = sm.tm.clock.idle_waits();
    size_t written = 0;
    for (int round = 0; written < (1u << 20); ++round) {
        for (size_t i = 0; i < pc::TextPage::cell_count; ++i)
            sm.put_cell(i, uint16_t(0x0700 | ((i * 7 + round) & 0xFF)));
        written += pc::TextPage::cell_count * 2;
        sm.tm.machine.flush_host();  // as at every wait and burst of the door
    }
    EXPECT_EQ(sm.tm.clock.idle_waits(), waits) << "no wait for the client";
    // What reaches the client once it reads is bounded: the kernel's buffer,
    // the door's backlog and a fresh page, not the megabyte.
    for (int i = 0; i < 200; ++i) {
        if (!c.take()) break;
        sm.idle(1);
    }
    EXPECT_LT(c.bytes, size_t(512 * 1024));
    EXPECT_FALSE(c.bad);
    EXPECT_TRUE(sm.page_equals(c)) << "and it ends with the page as it is";
}

}  // namespace
