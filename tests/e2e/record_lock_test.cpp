// A record another node holds when the door reads it (record 1 of
// SYSDAT1.DAT, read at start): the door waits for it in the kernel and goes
// on the moment it is let go or its holder dies; held past the wait's bound,
// the door's own pause and next attempt follow. Every step waits on an event:
// the door's request blocked in the kernel's lock table, or what the caller
// is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "door_process.h"
#include "support/callers.h"
#include "support/lock_holder.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const page_end = "<Press A Key To Continue>";

struct HeldRecord {
    e2e::BbsTree tree;
    std::string sysdat = tree.dir / "TRIBBS/SYSDAT1.DAT";
    test::PtyCaller caller;
    test::LockHolder holder{sysdat, 0, 4096};
    e2e::DoorOptions options() const {
        e2e::DoorOptions o;
        o.machine = {"--console=none", "--com1=" + caller.path()};
        return o;
    }
    HeldRecord() {
        // A remote caller whose call began this minute: locked, shown the page.
        tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
        tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
        tree.call_begins_now();
    }
};

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Let go (or killed) while the door's request is blocked: the page follows
// at once, with no retry pause before it.
TEST(RecordLock, TheDoorGoesOnTheMomentTheHolderGoes) {
    for (bool killed : {false, true}) {
        const char* name = killed ? "holder killed" : "holder lets go";
        HeldRecord h;
        ASSERT_TRUE(h.holder.holds()) << "case=" << name;
        e2e::DoorProcess door(h.tree, h.options());
        ASSERT_TRUE(test::wait_for_blocked_lock_request(h.sysdat)) << "case=" << name;
        auto gone = Clock::now();
        killed ? h.holder.kill() : h.holder.write_and_let_go();
        ASSERT_TRUE(h.caller.read_text(page_end)) << "case=" << name;
        EXPECT_LT(ms_since(gone), 1000.0) << "case=" << name << ": no retry pause came between";
        h.caller.send("\r");
        EXPECT_EQ(door.wait().status, 0) << "case=" << name;
    }
}

// Held past the bound: the request leaves the lock table while the holder
// still holds (the lock call answers "locked"), and comes back with the
// door's next attempt after its pause.
TEST(RecordLock, HeldPastTheBoundTheDoorPausesAndTriesAgain) {
    HeldRecord h;
    ASSERT_TRUE(h.holder.holds());
    e2e::DoorProcess door(h.tree, h.options());
    ASSERT_TRUE(test::wait_for_blocked_lock_request(h.sysdat));
    EXPECT_TRUE(test::wait_for_blocked_lock_request(h.sysdat, false)) << "the wait has a bound";
    EXPECT_TRUE(h.holder.holds());
    EXPECT_TRUE(test::wait_for_blocked_lock_request(h.sysdat)) << "the next attempt";
    h.holder.write_and_let_go();
    ASSERT_TRUE(h.caller.read_text(page_end));
    h.caller.send("\r");
    EXPECT_EQ(door.wait().status, 0);
}

}  // namespace
