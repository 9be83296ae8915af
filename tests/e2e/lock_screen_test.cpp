// A locked caller on a pty (built-in UART driver) and on a loopback telnet
// socket handed over as a descriptor (FOSSIL): the lock screen as libvterm
// draws it, one key, and the door's end after its one-second pause.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <unistd.h>

#include "door_process.h"
#include "support/caller_screen.h"
#include "support/callers.h"
#include "support/lock_page.h"

namespace {

// Time zero of the lock, which runs until 12:15.
const char* const locked_at = "2026-12-24 12:00:00";  // DOOR.SYS line 44 12:00, 15 minutes

// Makes the drop file describe a caller on COM1 at 38400, so that the door talks to the line under
// test.
void remote_caller(const e2e::BbsTree& tree) {
    tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
    tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
}

// Matching through the reset and cursor move, and not just the prompt's words, means the page has
// been sent in full before a key is pressed.
const std::string page_end = "<Press A Key To Continue>\x1b[0m\x1b[255D";

struct Outcome {
    e2e::DoorRun run;
    double ms_after_key = 0;
    bool page_arrived = false;
};

// Plays a whole locked call: waits for the page, presses one key and waits for the exit. A missing
// page is recorded, not asserted, because an ASSERT cannot be used in a function that returns a
// value; the key is sent regardless and the caller of this function reports the output.
Outcome call(const e2e::BbsTree& tree, test::PtyCaller& caller, e2e::DoorOptions options) {
    Outcome o;
    e2e::DoorProcess door(tree, options);
    o.page_arrived = caller.read_text(page_end);
    // Taken before the key is sent, so the measured time covers the whole pause and can't come out
    // short of it.
    auto key = std::chrono::steady_clock::now();
    caller.send("x");
    o.run = door.wait();
    o.ms_after_key =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - key).count();
    return o;
}

TEST(LockedCaller, OnAPty) {
    e2e::BbsTree tree;
    remote_caller(tree);
    const std::string before = tree.read("TRIBBS/NWORK/DOORS.TMP");
    test::PtyCaller caller;
    e2e::DoorOptions o;
    o.faketime = locked_at;
    o.machine = {"--console=none", "--com1=" + caller.path()};
    Outcome r = call(tree, caller, o);
    EXPECT_TRUE(r.page_arrived) << r.run.output;
    EXPECT_EQ(r.run.status, 0) << r.run.output;
    EXPECT_GE(r.ms_after_key, 1000.0);
    test::CallerScreen page;
    page.feed(caller.received);
    EXPECT_EQ(test::lock_page_mismatch(page, 15, 50, 20), "");
    // A locked caller must leave the door record exactly as it was, unlike one who passes.
    EXPECT_EQ(tree.read("TRIBBS/NWORK/DOORS.TMP"), before);
}

TEST(LockedCaller, OnATelnetSocket) {
    e2e::BbsTree tree;
    remote_caller(tree);
    test::SocketPair pair = test::loopback_pair();
    ASSERT_GE(pair.door, 0);
    test::TelnetCaller caller(pair.caller);
    e2e::DoorOptions o;
    o.faketime = locked_at;
    o.machine = {"--console=none", "--fossil=fd:" + std::to_string(pair.door)};
    o.keep_fds = {pair.door};
    Outcome r;
    {
        e2e::DoorProcess door(tree, o);
        // Must follow the start of the door, which inherits this descriptor through keep_fds.
        // Without the test's copy, the door's exit closes the last one and the caller sees the end
        // of the connection.
        close(pair.door);
        r.page_arrived = caller.read_text(page_end);
        caller.send("x");
        r.run = door.wait();
    }
    EXPECT_TRUE(r.page_arrived) << r.run.output;
    EXPECT_EQ(r.run.status, 0) << r.run.output;
    test::CallerScreen page;
    page.feed(caller.data);
    EXPECT_EQ(test::lock_page_mismatch(page, 15, 50, 20), "");
}

TEST(LockedCaller, SeesTheSysopsLockAns) {
    e2e::BbsTree tree;
    remote_caller(tree);
    // The file ends in Ctrl-Z, the DOS end-of-file mark. Its CR LF is expected on the line as LF
    // CR.
    tree.write("MIRWAY/LOCK.ANS", "\x1b[1;33mTHE FILE MENU IS LOCKED\r\n\x1a");
    test::PtyCaller caller;
    e2e::DoorOptions o;
    o.faketime = locked_at;
    o.machine = {"--console=none", "--com1=" + caller.path()};
    // No key is sent, so the door has to finish by itself after showing the sysop's file. The
    // caller reads its bytes afterwards from the pty.
    e2e::DoorRun run = e2e::run_door(tree, o);
    caller.read_text("LOCKED\n\r", 2000);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(caller.received.find("\x1b[1;33mTHE FILE MENU IS LOCKED\n\r"), std::string::npos);
    // The prompt of the built-in page must be absent: the sysop's file replaces that page and is
    // not shown in addition to it.
    EXPECT_EQ(caller.received.find("Press A Key"), std::string::npos);
}

TEST(PassingCaller, OnAPtySeesNothing) {
    e2e::BbsTree tree;
    remote_caller(tree);
    test::PtyCaller caller;
    e2e::DoorOptions o;
    // Exactly 15 minutes after 12:00, the first moment at which the lock no longer holds.
    o.faketime = "2026-12-24 12:15:00";
    o.machine = {"--console=none", "--com1=" + caller.path()};
    e2e::DoorRun run = e2e::run_door(tree, o);
    // Collects whatever did arrive within a short limit. The result is ignored because receiving
    // nothing is a good outcome.
    caller.read(64, 200);
    EXPECT_EQ(run.status, 0) << run.output;
    // Only the kit's colour reset at its end may reach the caller.
    EXPECT_EQ(caller.received.find("FiLe"), std::string::npos) << caller.received;
}

}  // namespace
