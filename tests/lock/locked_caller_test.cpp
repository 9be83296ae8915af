// What a locked caller on COM1 receives: the built-in screen's exact bytes,
// or the sysop's LOCK.ANS, and nothing at all on a pass.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "door/io/serial.h"
#include "door/session/door.h"
#include "example_bbs.h"
#include "lock/lock.h"
#include "lock/lock_screen.h"
#include "support/lock_page.h"
#include "support/scripted_line.h"
#include "support/vterm_page.h"

namespace {

struct LockedCaller : ::testing::Test {
    test::ExampleBbs bbs;
    test::TestMachine tm{bbs.config()};
    std::shared_ptr<test::ScriptedWire> wire = test::attach_scripted_com(tm.machine, 0);
    void SetUp() override {
        DoorSession = {};
        DoorSession.baud = 9600;
        DoorSession.ansi = 1;
        DoorSession.com_port = 1;
        DoorSession.time_limit = 60;
        DoorSession.logon_hour = 12;  // the call began when the machine started
        fossil_detect();
        com_open(1);
        com_configure(9600, 8, 0, 1);
        wire->answer = 'x';  // the caller presses a key once the page is there
        lock::read_lock_dir();
        lock::exempt_percent = 50;
        lock::caller_percent = 20;
    }
    void TearDown() override { com_close(); }
    std::string sent() {
        pc::delay(1);
        return wire->sent;
    }
    std::optional<int> decide(int32_t now) {
        return tm.run([&] { lock::decide_lock(now, 1215, lock::caller_percent, lock::exempt_percent); });
    }
};

TEST_F(LockedCaller, GetsTheBuiltInScreenByteForByte) {
    EXPECT_FALSE(decide(1200));
    const std::string got = sent();
    EXPECT_EQ(got, test::lock_page_bytes(15, 50, 20));
    test::VtermPage page;
    page.feed(got);
    EXPECT_EQ(test::lock_page_mismatch(page, 15, 50, 20), "");
}

TEST_F(LockedCaller, GetsLockAnsWhenThere) {
    const std::string art = "\x1b[1;31mLOCKED\r\nsee you\r\n\x1a trailing record";
    bbs.write("MIRWAY/LOCK.ANS", art);
    const std::string before = bbs.read("TRIBBS/NWORK/DOORS.TMP");
    EXPECT_FALSE(decide(1200));
    EXPECT_EQ(sent(), "\x1b[1;31mLOCKED\n\rsee you\n\r");
    EXPECT_EQ(bbs.read("TRIBBS/NWORK/DOORS.TMP"), before);
}

TEST_F(LockedCaller, UnreadableLockAnsGivesTheBuiltInScreen) {
    ASSERT_EQ(::mkdir("LOCK.ANS", 0755), 0);
    EXPECT_FALSE(decide(1200));
    EXPECT_EQ(sent(), test::lock_page_bytes(15, 50, 20));
}

TEST_F(LockedCaller, PassShowsNothing) {
    const std::string before = bbs.read("TRIBBS/NWORK/DOORS.TMP");
    EXPECT_FALSE(decide(1215));
    EXPECT_EQ(sent(), "");
    EXPECT_NE(bbs.read("TRIBBS/NWORK/DOORS.TMP"), before);
}

TEST_F(LockedCaller, MissingConfigurationStopsBeforeThePage) {
    std::remove("MIRWAY22.CFG");
    EXPECT_EQ(decide(1200), 1);
    EXPECT_EQ(tm.console.output, "WARNING - MIRWAY22.CFG does not exist!!\n");
    EXPECT_EQ(sent(), "");
}

}  // namespace
