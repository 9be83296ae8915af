// The door's end when the caller cannot be reached: a caller gone before the
// start or in the middle of the page, on every line kind; a caller who stays
// connected and never reads; a line that cannot be opened; a listener that
// no caller comes to.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "door_process.h"
#include "support/callers.h"
#include "support/tmux_session.h"

namespace {

using Clock = std::chrono::steady_clock;
// The steady clock of the test process, so a door run under faketime is still measured in real
// time.
double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Puts the caller on COM1 at 38400 instead of the sysop's keyboard. Call it before the door
// starts, since it edits the tree's drop file.
void remote_caller(const e2e::BbsTree& tree) {
    tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
    tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
}

// A LOCK.ANS of `size` bytes (up to 2 MB) in lines of 128 KB, fewer than a
// page of them, so no more prompt stops it.
void big_lock_ans(const e2e::BbsTree& tree, size_t size) {
    // The padding below runs past the wanted length and is then cut to 131070 bytes, so with CR LF
    // each line is exactly 131072.
    std::string line = "\x1b[1;31mLOCKED \xDB\xB2 ";
    while (line.size() < 131070) line += "part of a long line of the lock page. ";
    line.resize(131070);
    line += "\r\n";
    std::string art;
    while (art.size() < size) art += line;
    // The loop adds whole lines and may overshoot. At 1 << 20 it stops after exactly 8 lines and
    // nothing is cut; a size that is no multiple of 131072 loses the end of its last line, CR LF
    // included.
    art.resize(size);
    tree.write("MIRWAY/LOCK.ANS", art);
}

// Reads and drops what arrives until `want` bytes came; false on a time-out.
bool read_bytes(int fd, size_t want, int timeout_ms = 10000) {
    // One read can take up to 64 KB, so more than `want` may be consumed and dropped. The time-out
    // applies to each wait for data, not to the whole call.
    size_t got = 0;
    char buf[65536];
    while (got < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        ssize_t n = read(fd, buf, sizeof buf);
        // An end of the stream or a read error before `want` bytes counts as a failure too.
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

// The order must match the kinds[] table in name_of, which is indexed by the enum's value. Both
// pty kinds use the same PtyCaller; they differ in the option that names it, --fossil= or --com1=.
enum class Kind { fd, listen, fossil_pty, uart_pty };
enum class Page { built_in, lock_ans_1mb };
// Only the fd kind can really lose its caller before the door starts. For before_start a listen
// caller connects and closes without reading, and a pty hangs up after its first read.
enum class Gone { before_start, mid_page };

struct LossCase {
    Kind kind;
    Page page;
    Gone gone;
};

// Becomes part of the test's name, so it must be unique for each case and hold only letters and
// digits. {uart_pty, lock_ans_1mb, mid_page} gives "UartPtyLockAns1MbHungUpMidPage".
std::string name_of(const LossCase& c) {
    const char* kinds[] = {"Fd", "Listen", "FossilPty", "UartPty"};
    return std::string(kinds[int(c.kind)]) +
           (c.page == Page::built_in ? "BuiltInPage" : "LockAns1Mb") +
           (c.gone == Gone::before_start ? "GoneBeforeStart" : "HungUpMidPage");
}

class CarrierLoss : public ::testing::TestWithParam<LossCase> {};

// The caller is lost at the chosen moment, and the door must then end with status 0 inside
// end_bound_ms, leaving DOORS.TMP byte for byte as it was. The time runs from the loss, not from
// the door's start.
TEST_P(CarrierLoss, EndsWithinTheBoundWhateverIsLeftToSend) {
    const LossCase c = GetParam();
    e2e::BbsTree tree;
    remote_caller(tree);
    // No faketime is set in this test, so the call must begin at the real time for the caller to
    // be locked and get the page.
    tree.call_begins_now();
    if (c.page == Page::lock_ans_1mb) big_lock_ans(tree, 1 << 20);
    const std::string before = tree.read("TRIBBS/NWORK/DOORS.TMP");
    // The page's first bytes before a mid-page hang-up.
    const size_t mid = c.page == Page::built_in ? 1000 : 300000;
    e2e::DoorOptions o;
    // Well above end_bound_ms, so a door that is merely late still ends by itself and fails on its
    // time, not on a kill.
    o.timeout_ms = 60000;
    o.machine = {"--console=none"};

    std::unique_ptr<test::PtyCaller> pty;
    test::SocketPair pair{};
    int port = 0;
    switch (c.kind) {
        case Kind::fd:
            pair = test::loopback_pair();
            ASSERT_GE(pair.door, 0);
            o.machine.push_back("--fossil=fd:" + std::to_string(pair.door));
            o.keep_fds = {pair.door};
            // Closed before the DoorProcess exists, so the door inherits a socket whose peer has
            // already gone.
            if (c.gone == Gone::before_start) close(pair.caller);
            break;
        case Kind::listen:
            port = test::free_loopback_port();
            o.machine.push_back("--fossil=listen:127.0.0.1:" + std::to_string(port));
            break;
        case Kind::fossil_pty:
        case Kind::uart_pty:
            pty = std::make_unique<test::PtyCaller>();
            o.machine.push_back((c.kind == Kind::uart_pty ? "--com1=" : "--fossil=") + pty->path());
            break;
    }
    // Stands as the moment of loss only for an fd caller gone before the start; the other cases
    // set it again just before they close or hang up.
    auto gone_at = Clock::now();
    e2e::DoorProcess door(tree, o);
    int caller_fd = -1;
    if (c.kind == Kind::fd) {
        // The door has its own copy by now. Keeping this one would hold the connection open after
        // the door's end.
        close(pair.door);
        // -1 says that the caller's end is closed already, so the block below neither reads from
        // it nor closes it twice.
        caller_fd = c.gone == Gone::mid_page ? pair.caller : -1;
    } else if (c.kind == Kind::listen) {
        caller_fd = test::connect_loopback(port, 10000);
        ASSERT_GE(caller_fd, 0) << name_of(c);
    } else {
        caller_fd = pty->fd();
    }
    if (c.kind == Kind::fd || c.kind == Kind::listen) {
        if (caller_fd >= 0) {
            if (c.gone == Gone::mid_page) {
                ASSERT_TRUE(read_bytes(caller_fd, mid)) << name_of(c);
            }
            gone_at = Clock::now();
            close(caller_fd);
        }
    } else {
        // A pty cannot be gone before the door opens it: it hangs up at the first byte.
        ASSERT_TRUE(read_bytes(caller_fd, c.gone == Gone::mid_page ? mid : 1)) << name_of(c);
        gone_at = Clock::now();
        pty->hang_up();
    }
    e2e::DoorRun run = door.wait();
    double ms = ms_since(gone_at);
    // Losing the caller is a normal end with status 0, unlike a line that cannot be opened, which
    // gives 1.
    EXPECT_EQ(run.status, 0) << name_of(c) << " " << run.output;
    EXPECT_LT(ms, e2e::end_bound_ms) << name_of(c);
    EXPECT_EQ(tree.read("TRIBBS/NWORK/DOORS.TMP"), before) << name_of(c);
}

// Four line kinds, two pages and two moments make 16 cases.
std::vector<LossCase> loss_cases() {
    std::vector<LossCase> v;
    for (Kind k : {Kind::fd, Kind::listen, Kind::fossil_pty, Kind::uart_pty})
        for (Page p : {Page::built_in, Page::lock_ans_1mb})
            for (Gone g : {Gone::before_start, Gone::mid_page}) v.push_back({k, p, g});
    return v;
}

INSTANTIATE_TEST_SUITE_P(EveryLine, CarrierLoss, ::testing::ValuesIn(loss_cases()),
                         [](const auto& info) { return name_of(info.param); });

// A caller who stays connected and never reads: each send waits at most the
// send allowance (about 119 s, on a clock run 100 times fast here), then the
// rest of the page is dropped at once.
TEST(NeverReadingCaller, EndsWithinTheAllowancePlusThePage) {
    // The listen kind is left out here.
    for (Kind k : {Kind::fd, Kind::fossil_pty, Kind::uart_pty}) {
        const std::string name = k == Kind::fd           ? "fd"
                                 : k == Kind::fossil_pty ? "fossil pty"
                                                         : "uart pty";
        e2e::BbsTree tree;
        remote_caller(tree);
        big_lock_ans(tree, 2 << 20);
        e2e::DoorOptions o;
        // At 100 times the speed an allowance of about 119 s passes in about 1.2 s of real time.
        o.faketime = "@2026-12-24 12:00:00 x100";
        o.timeout_ms = 90000;
        o.machine = {"--console=none"};
        std::unique_ptr<test::PtyCaller> pty;
        test::SocketPair pair{};
        if (k == Kind::fd) {
            pair = test::loopback_pair();
            // Small buffers on both ends fill early in the 2 MB page, so the door's sends soon
            // have to wait; large ones could take in much of the page unread.
            int small = 4096;
            setsockopt(pair.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            setsockopt(pair.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            o.machine.push_back("--fossil=fd:" + std::to_string(pair.door));
            o.keep_fds = {pair.door};
        } else {
            pty = std::make_unique<test::PtyCaller>();
            o.machine.push_back((k == Kind::uart_pty ? "--com1=" : "--fossil=") + pty->path());
        }
        auto start = Clock::now();
        e2e::DoorRun run;
        {
            e2e::DoorProcess door(tree, o);
            if (k == Kind::fd) close(pair.door);
            run = door.wait();
        }
        EXPECT_EQ(run.status, 0) << "case=" << name << " " << run.output;
        // Real milliseconds. Some 25 allowances of 1.2 s would fill this limit, so a door that
        // waited out a full one for each small piece of the page would fail.
        EXPECT_LT(ms_since(start), 30000) << "case=" << name;
        // The caller's end must stay open until the door has ended; closing it earlier would turn
        // this into a carrier loss.
        if (k == Kind::fd) close(pair.caller);
    }
}

// Three ways to fail: a path that does not exist, a file that is no terminal, and a connection to
// a port where no listener is expected. Each must end with status 1 and a message naming COM1 and
// the reason, with DOORS.TMP untouched.
TEST(UnopenableLine, IsAStartUpError) {
    struct Case {
        const char* line;
        const char* reason;
    } cases[] = {{"/dev/nonexistent", "cannot open /dev/nonexistent"},
                 {"/etc/passwd", "/etc/passwd is not a terminal device"},
                 {"connect:127.0.0.1:1", "connect 127.0.0.1:1"}};
    for (const Case& c : cases) {
        e2e::BbsTree tree;
        remote_caller(tree);
        const std::string before = tree.read("TRIBBS/NWORK/DOORS.TMP");
        e2e::DoorOptions o;
        // The connect: form goes through --com1= as well, so all three messages carry the same
        // "COM1: " prefix.
        o.machine = {"--console=none", std::string("--com1=") + c.line};
        e2e::DoorRun run;
        double ms = e2e::elapsed_ms_of(tree, o, &run);
        EXPECT_EQ(run.status, 1) << "case=" << c.line << " " << run.output;
        EXPECT_NE(run.output.find(std::string("mirway22: COM1: ") + c.reason), std::string::npos)
            << "case=" << c.line << " " << run.output;
        EXPECT_LT(ms, e2e::end_bound_ms) << "case=" << c.line;
        EXPECT_EQ(tree.read("TRIBBS/NWORK/DOORS.TMP"), before) << "case=" << c.line;
    }
}

// A caller on names.dat would pass; with no caller at the listener nobody does.
TEST(ListenerWithoutACaller, EndsOnASignalOrItsBoundAndChangesNothing) {
    struct Case {
        const char* name;
        // Zero also makes the test add ",wait=1" to the listen option and send no signal, so the
        // door has to end by itself.
        int signal;  // 0: the wait= bound ends it
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"wait=1", 0}};
    for (const Case& c : cases) {
        e2e::BbsTree tree;
        remote_caller(tree);
        tree.set_line("TRIBBS/DOOR.SYS", 10, "Visiting Friend");
        const std::string before = tree.read("TRIBBS/NWORK/DOORS.TMP");
        int port = test::free_loopback_port();
        std::string where = "127.0.0.1:" + std::to_string(port);
        e2e::DoorOptions o;
        o.machine = {"--console=none", "--fossil=listen:" + where + (c.signal ? "" : ",wait=1")};
        e2e::DoorProcess door(tree, o);
        // The message shows that the door has reached its wait; a signal sent sooner could arrive
        // during start-up and test something else. An ASSERT, because the rest means nothing
        // without it.
        ASSERT_TRUE(door.wait_for_output("Waiting for a caller on " + where)) << "case=" << c.name;
        // Started after the message, so start-up time is not counted against the bound.
        auto start = Clock::now();
        if (c.signal) kill(door.pid(), c.signal);
        e2e::DoorRun run = door.wait();
        EXPECT_EQ(run.status, 0) << "case=" << c.name << " " << run.output;
        EXPECT_LT(ms_since(start), e2e::end_bound_ms) << "case=" << c.name;
        EXPECT_EQ(tree.read("TRIBBS/NWORK/DOORS.TMP"), before) << "case=" << c.name;
    }
}

// On the sysop's screen the wait says what it waits for, and F9 ends it.
TEST(ListenerWithoutACaller, ShowsTheWaitOnTheConsoleAndF9EndsIt) {
    e2e::BbsTree tree;
    remote_caller(tree);
    tree.set_line("TRIBBS/DOOR.SYS", 10, "Visiting Friend");
    const std::string before = tree.read("TRIBBS/NWORK/DOORS.TMP");
    int port = test::free_loopback_port();
    std::string where = "127.0.0.1:" + std::to_string(port);
    // No exec before the door here: the shell has to outlive it to print the exit status, which
    // the test then reads from the screen.
    const std::string command =
        "cd " + test::shell_quote(tree.mirway()) + " && LANG=C.UTF-8 " +
        test::shell_quote(MIRWAY_BINARY) + " --drive=C:" + test::shell_quote(tree.dir.path()) +
        " --console=tty --fossil=listen:" + where + " DOOR.CFG; echo door status $?";
    test::TmuxSession tmux("sh -c " + test::shell_quote(command), 80, 25);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("Waiting for a caller on " + where +
                              " - connect with: telnet 127.0.0.1 " + std::to_string(port)))
        << tmux.capture();
    auto start = Clock::now();
    // Ordinary keys come first, so F9 must still end the wait when other input has been typed
    // before it.
    tmux.send_keys("abc", true);
    tmux.send_keys("F9");
    // The text comes from the shell's echo, so it proves both that the door ended and that its
    // status was 0.
    EXPECT_TRUE(tmux.wait_for("door status 0")) << tmux.capture();
    EXPECT_LT(ms_since(start), e2e::end_bound_ms);
    EXPECT_EQ(tree.read("TRIBBS/NWORK/DOORS.TMP"), before);
}

}  // namespace
