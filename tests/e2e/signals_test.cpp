// Each signal that ends a door (SIGHUP, SIGTERM, SIGINT, SIGQUIT) where the
// door waits: the lock page, a record-lock wait on a record held from
// outside, the more prompt of a long LOCK.ANS, and the sysop's shell. The door
// ends through its exit path: status 0 after the kit's one-second pause, no
// file changed, the terminal given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door_process.h"
#include "support/callers.h"
#include "support/lock_holder.h"
#include "support/tmux_session.h"

namespace {

const int end_signals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
const char* const doors_tmp = "TRIBBS/NWORK/DOORS.TMP";

// A caller on COM1 whose call began this minute: locked for 15 minutes on
// the real clock (signals go to the door itself, not to a faketime wrapper).
void locked_remote_caller(const e2e::BbsTree& tree) {
    tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
    tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
    tree.call_begins_now();
}

// Whether process pid runs the door and has the host file `path` open (not
// the test's own copy of the descriptor before the exec).
bool has_open(int pid, const std::string& path) {
    std::error_code ec;
    const std::string proc = "/proc/" + std::to_string(pid);
    if (std::filesystem::read_symlink(proc + "/exe", ec) !=
        std::filesystem::canonical(MIRWAY_BINARY, ec))
        return false;
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", ec))
        if (std::filesystem::read_symlink(fd.path(), ec) == path) return true;
    return false;
}

bool wait_until_open(int pid, const std::string& path, int timeout_ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!has_open(pid, path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        usleep(1000);
    }
    return true;
}

struct Ended {
    e2e::DoorRun run;
    double ms = 0;  // from the signal to the end
};

Ended signal_door(e2e::DoorProcess& door, int sig) {
    auto sent = std::chrono::steady_clock::now();
    kill(door.pid(), sig);
    Ended e;
    e.run = door.wait();
    e.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    return e;
}

e2e::DoorOptions on_pty(const test::PtyCaller& caller) {
    e2e::DoorOptions o;
    o.machine = {"--console=none", "--com1=" + caller.path()};
    o.timeout_ms = 15000;
    return o;
}

// Status 0 through the exit path: the kit's pause ran, and not much more.
void expect_exit_path(const Ended& e, const std::string& name) {
    EXPECT_EQ(e.run.status, 0) << "case=" << name << " " << e.run.output;
    EXPECT_GE(e.ms, 950.0) << "case=" << name << ": the kit's one-second pause";
    EXPECT_LT(e.ms, e2e::end_bound_ms) << "case=" << name;
}

// Each end signal, and the two a BBS sends also when the door was started with
// the end signals blocked (as a parent that reads its own through signalfd
// leaves them).
TEST(EndSignals, AtTheLockPage) {
    struct Case {
        int sig;
        bool blocked;
    };
    std::vector<Case> cases;
    for (int sig : end_signals) cases.push_back({sig, false});
    for (int sig : {SIGHUP, SIGTERM}) cases.push_back({sig, true});
    for (const Case& c : cases) {
        const std::string name = std::string(strsignal(c.sig)) + (c.blocked ? ", blocked" : "");
        e2e::BbsTree tree;
        locked_remote_caller(tree);
        const std::string before = tree.read(doors_tmp);
        test::PtyCaller caller;
        e2e::DoorOptions o = on_pty(caller);
        o.end_signals_blocked = c.blocked;
        e2e::DoorProcess door(tree, o);
        ASSERT_TRUE(caller.read_text("<Press A Key To Continue>")) << "case=" << name;
        expect_exit_path(signal_door(door, c.sig), name);
        EXPECT_EQ(tree.read(doors_tmp), before) << "case=" << name;
    }
}

TEST(EndSignals, DuringARecordLockWait) {
    for (int sig : end_signals) {
        const std::string name = strsignal(sig);
        e2e::BbsTree tree;
        locked_remote_caller(tree);
        const std::string sysdat = tree.dir / "TRIBBS/SYSDAT1.DAT";
        // Another node holds record 1 of SYSDAT1.DAT, which the door reads at start.
        int held = open(sysdat.c_str(), O_RDWR | O_CLOEXEC);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 4096;
        ASSERT_EQ(fcntl(held, F_OFD_SETLK, &fl), 0);
        test::PtyCaller caller;
        e2e::DoorProcess door(tree, on_pty(caller));
        ASSERT_TRUE(wait_until_open(door.pid(), sysdat)) << "case=" << name;
        // The signal comes while the door's request is blocked in the kernel.
        ASSERT_TRUE(test::wait_for_blocked_lock_request(sysdat)) << "case=" << name;
        expect_exit_path(signal_door(door, sig), name);
        close(held);
    }
}

TEST(EndSignals, AtTheMorePromptOfALongLockAns) {
    std::string art;
    for (int i = 1; i <= 60; ++i)
        art += "\x1b[1;3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\r\n";
    for (int sig : end_signals) {
        const std::string name = strsignal(sig);
        e2e::BbsTree tree;
        locked_remote_caller(tree);
        tree.write("MIRWAY/LOCK.ANS", art);
        const std::string before = tree.read(doors_tmp);
        test::PtyCaller caller;
        e2e::DoorProcess door(tree, on_pty(caller));
        ASSERT_TRUE(caller.read_text("for more? ")) << "case=" << name;
        expect_exit_path(signal_door(door, sig), name);
        EXPECT_EQ(caller.received.find("line 60"), std::string::npos) << "case=" << name;
        EXPECT_EQ(tree.read(doors_tmp), before) << "case=" << name;
    }
}

// The first child of pid (the door under the pane's shell).
int child_of(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    int child = 0;
    in >> child;
    return child;
}

TEST(EndSignals, InTheSysopsShellTheTerminalComesBack) {
    for (int sig : {SIGTERM, SIGINT}) {
        const std::string name = strsignal(sig);
        e2e::BbsTree tree;
        locked_remote_caller(tree);
        test::PtyCaller caller;
        std::string door = "cd " + test::shell_quote(tree.mirway()) +
                           " && SHELL=/bin/sh LANG=C.UTF-8 " + test::shell_quote(MIRWAY_BINARY) +
                           " --drive=C:" + test::shell_quote(tree.dir.path()) +
                           " --console=tty --com1=" + caller.path() + " DOOR.CFG";
        test::TmuxSession tmux("sh -c " + test::shell_quote(door + "; echo \"exit=$?\"; sleep 60"));
        ASSERT_TRUE(tmux.wait_for("<Press A Key To Continue>"))
            << "case=" << name << tmux.capture();
        tmux.send_keys("M-d");
        ASSERT_TRUE(tmux.wait_for("Type EXIT to return to the door....."))
            << "case=" << name << tmux.capture();
        int pid = child_of(std::stoi(tmux.format("#{pane_pid}")));
        ASSERT_GT(pid, 0) << "case=" << name;
        kill(pid, sig);
        EXPECT_TRUE(tmux.wait_for("exit=0")) << "case=" << name << tmux.capture();
        EXPECT_EQ(tmux.format("#{alternate_on}"), "0") << "case=" << name;
        EXPECT_EQ(tmux.format("#{cursor_flag}"), "1") << "case=" << name;
    }
}

}  // namespace
