// A caller on a UTF-8 terminal sees the lock page exactly as a CP437 caller
// does: two libvterm screens compared cell by cell (one fed the CP437 bytes
// through the test's own table, one fed the door's UTF-8 as it came), with
// --charset=utf8 on a pty and a socket, with --charset=auto where the door
// negotiates, and a telnet client in a UTF-8 tmux pane.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "door_process.h"
#include "support/caller_screen.h"
#include "support/callers.h"
#include "support/lock_page.h"
#include "support/tmux_session.h"

namespace {

const char* const locked_at = "2026-12-24 12:00:00";  // DOOR.SYS line 44 12:00, 15 minutes
const std::string page_end = "<Press A Key To Continue>\x1b[0m\x1b[255D";

void remote_caller(const e2e::BbsTree& tree) {
    tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
    tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
}

using Ms = std::chrono::milliseconds;
int ms_left(std::chrono::steady_clock::time_point deadline) {
    return int(std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now()).count());
}

// The first cell where two screens differ in character or colour; empty when none.
std::string screen_mismatch(const test::CallerScreen& want, const test::CallerScreen& got) {
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            if (want.text(row, col, 1) != got.text(row, col, 1) ||
                want.foreground(row, col) != got.foreground(row, col) ||
                want.background(row, col) != got.background(row, col))
                return "row " + std::to_string(row) + " col " + std::to_string(col) + ": want \"" +
                       want.text(row, 1, 80) + "\" got \"" + got.text(row, 1, 80) + "\"";
        }
    }
    return "";
}

enum class Via { pty, socket };

// The bytes a locked caller receives, the door's status, for one --charset.
struct Call {
    std::string bytes;
    int status = -1;
    std::string log;
};

Call locked_call(Via via, const std::string& charset) {
    e2e::BbsTree tree;
    remote_caller(tree);
    e2e::DoorOptions o;
    o.faketime = locked_at;
    o.machine = {"--console=none", "--charset=" + charset};
    Call c;
    if (via == Via::pty) {
        test::PtyCaller caller;
        o.machine.push_back("--com1=" + caller.path());
        e2e::DoorProcess door(tree, o);
        caller.read_text(page_end);
        caller.send("x");
        e2e::DoorRun run = door.wait();
        c = {caller.received, run.status, run.output};
    } else {
        test::SocketPair pair = test::loopback_pair();
        test::TelnetCaller caller(pair.caller);
        o.machine.push_back("--fossil=fd:" + std::to_string(pair.door));
        o.keep_fds = {pair.door};
        e2e::DoorProcess door(tree, o);
        close(pair.door);
        caller.read_text(page_end);
        caller.send("x");
        e2e::DoorRun run = door.wait();
        c = {caller.data, run.status, run.output};
    }
    return c;
}

TEST(Utf8Caller, SeesTheLockPageAsACp437CallerDoes) {
    struct Case {
        const char* name;
        Via via;
    } cases[] = {{"pty", Via::pty}, {"telnet socket", Via::socket}};
    for (const auto& c : cases) {
        Call cp437 = locked_call(c.via, "cp437");
        Call utf8 = locked_call(c.via, "utf8");
        EXPECT_EQ(cp437.status, 0) << "case=" << c.name << "\n" << cp437.log;
        EXPECT_EQ(utf8.status, 0) << "case=" << c.name << "\n" << utf8.log;
        EXPECT_NE(cp437.bytes, utf8.bytes) << "case=" << c.name;
        test::CallerScreen bbs_terminal, utf8_terminal;
        bbs_terminal.feed(cp437.bytes);
        utf8_terminal.feed_caller_utf8(utf8.bytes);
        EXPECT_EQ(test::lock_page_mismatch(utf8_terminal, 15, 50, 20), "") << "case=" << c.name;
        EXPECT_EQ(screen_mismatch(bbs_terminal, utf8_terminal), "") << "case=" << c.name;
    }
}

// The caller's side of a telnet connection the door made, read by hand:
// negotiations and subnegotiations apart from the data, CR NUL folded.
struct RawTelnetPeer {
    int fd = -1;
    std::string data;
    std::string subs;  // each subnegotiation's option and payload, one after the other
    enum class S { data, iac, option, sub, sub_iac, after_cr } s = S::data;

    bool read(int timeout_ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i) take(uint8_t(buf[i]));
        return true;
    }
    void take(uint8_t b) {
        switch (s) {
            case S::after_cr:
                s = S::data;
                if (b == 0) return;
                [[fallthrough]];
            case S::data:
                if (b == 0xFF)
                    s = S::iac;
                else
                    data += char(b);
                if (b == '\r') s = S::after_cr;
                return;
            case S::iac:
                if (b == 0xFF) {
                    data += char(b);
                    s = S::data;
                } else if (b == 0xFA)
                    s = S::sub;
                else
                    s = b >= 0xFB ? S::option : S::data;
                return;
            case S::option: s = S::data; return;
            case S::sub:
                if (b == 0xFF)
                    s = S::sub_iac;
                else
                    subs += char(b);
                return;
            case S::sub_iac:
                s = b == 0xF0 ? S::data : S::sub;
                if (b == 0xF0) subs += '|';
                return;
        }
    }
    bool read_until(const std::string& text, const std::string& in_subs = "") {
        auto deadline = std::chrono::steady_clock::now() + Ms(10000);
        while (data.find(text) == std::string::npos || subs.find(in_subs) == std::string::npos)
            if (ms_left(deadline) <= 0 || !read(ms_left(deadline))) return false;
        return true;
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
};

// --charset=auto on a connection the door makes: the caller's CHARSET answer decides.
TEST(Utf8Caller, AutoOnTheDoorsOwnConnectionFollowsTelnetCharset) {
    struct Case {
        const char* name;
        std::string answer;  // to the door's IAC WILL CHARSET
        bool utf8;
    } cases[] = {
        {"takes UTF-8", "\xFF\xFD\x2A", true},
        {"refuses CHARSET", "\xFF\xFE\x2A", false},
    };
    for (const auto& c : cases) {
        e2e::BbsTree tree;
        remote_caller(tree);
        test::LoopbackListener bbs;
        e2e::DoorOptions o;
        o.faketime = locked_at;
        o.machine = {"--console=none", "--charset=auto",
                     "--fossil=connect:127.0.0.1:" + std::to_string(bbs.port())};
        e2e::DoorProcess door(tree, o);
        RawTelnetPeer peer;
        peer.fd = bbs.accept();
        ASSERT_GE(peer.fd, 0) << "case=" << c.name;
        peer.send(c.answer);
        if (c.utf8) {
            ASSERT_TRUE(peer.read_until("", std::string("\x2A\x01;UTF-8;IBM437|")))
                << "case=" << c.name;
            peer.send("\xFF\xFA\x2A\x02UTF-8\xFF\xF0");
        }
        EXPECT_TRUE(peer.read_until(page_end)) << "case=" << c.name;
        peer.send("x");
        EXPECT_EQ(door.wait().status, 0) << "case=" << c.name;
        close(peer.fd);
        test::CallerScreen screen;
        if (c.utf8)
            screen.feed_caller_utf8(peer.data);
        else
            screen.feed(peer.data);
        EXPECT_EQ(test::lock_page_mismatch(screen, 15, 50, 20), "") << "case=" << c.name;
    }
}

// The pane's rows as CP437 bytes, 80 columns, for comparing with a screen.
std::string pane_row_cp437(const std::string& utf8_row) {
    std::string out;
    for (size_t i = 0; i < utf8_row.size();) {
        unsigned char b = static_cast<unsigned char>(utf8_row[i]);
        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : char32_t(b & (0x3F >> (len - 1)));
        for (int k = 1; k < len && i + size_t(k) < utf8_row.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8_row[i + size_t(k)]) & 0x3F);
        unsigned char c = test::unicode_to_cp437(cp);
        out += char(c ? c : '?');
        i += size_t(len);
    }
    out.resize(80, ' ');
    return out;
}

// A telnet client in a UTF-8 tmux pane, the door on its connection (handed
// over as a BBS does) with --charset=utf8: the pane shows the page a CP437
// caller's terminal shows.
TEST(Utf8Caller, TelnetClientInATmuxPane) {
    Call cp437 = locked_call(Via::pty, "cp437");
    test::CallerScreen bbs_terminal;
    bbs_terminal.feed(cp437.bytes);

    e2e::BbsTree tree;
    remote_caller(tree);
    test::LoopbackListener bbs;
    test::TmuxSession pane("env LC_ALL=C.UTF-8 telnet 127.0.0.1 " + std::to_string(bbs.port()));
    ASSERT_TRUE(pane.started());
    int fd = bbs.accept();
    ASSERT_GE(fd, 0) << pane.capture();
    e2e::DoorOptions o;
    o.faketime = locked_at;
    o.machine = {"--console=none", "--charset=utf8", "--fossil=fd:" + std::to_string(fd)};
    o.keep_fds = {fd};
    e2e::DoorProcess door(tree, o);
    close(fd);
    EXPECT_TRUE(pane.wait_for("<Press A Key To Continue>")) << pane.capture();
    std::vector<std::string> rows = pane.capture_rows(25);
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(pane_row_cp437(rows[size_t(row - 1)]), bbs_terminal.text(row, 1, 80))
            << "row=" << row;
    pane.send_keys("x", true);
    pane.send_keys("Enter");
    EXPECT_EQ(door.wait().status, 0);
}

}  // namespace
