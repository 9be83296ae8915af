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
#include "support/caller_screen.h"
#include "support/lock_page.h"
#include "support/remote_caller.h"

namespace {

// The members are built in the order they are declared, and that order matters: bbs makes the tree
// and the current directory, tm takes its drives from bbs, and caller attaches to tm's machine.
struct LockedCaller : ::testing::Test {
    test::ExampleBbs bbs;
    test::TestMachine tm{bbs.config()};
    test::RemoteCaller caller{tm.machine, 1, 9600};
    std::shared_ptr<test::ScriptedWire> wire = caller.wire;
    void SetUp() override {
        wire->answer = 'x';  // the caller presses a key once the page is there
        lock::read_lock_dir();
        // These are namespace variables that outlive a test, so they are set anew each time. With
        // 20 against 50 the percentage never lets the caller pass, which leaves the decision to
        // the time.
        lock::exempt_percent = 50;
        lock::caller_percent = 20;
    }
    std::string sent() {
        pc::delay(1);
        return wire->sent;
    }
    // The unlock time is fixed at 1215, so 1200 is locked and 1215 passes. The result is the exit
    // status if the door exits and empty if decide_lock returns; EXPECT_FALSE on it therefore
    // means "did not exit", not "did not pass".
    std::optional<int> decide(int32_t now) {
        return tm.run(
            [&] { lock::decide_lock(now, 1215, lock::caller_percent, lock::exempt_percent); });
    }
};

TEST_F(LockedCaller, GetsTheBuiltInScreenByteForByte) {
    EXPECT_FALSE(decide(1200));
    const std::string got = sent();
    EXPECT_EQ(got, test::lock_page_golden());
    test::CallerScreen page;
    page.feed(got);
    EXPECT_EQ(test::lock_page_mismatch(page, 15, 50, 20), "");
}

TEST_F(LockedCaller, PageNumbersStandInTheirFields) {
    struct Case {
        const char* name;
        int16_t minutes;
        int32_t threshold, percent;
    };
    // Zero minutes and a zero threshold print no digits, -3 adds a sign, and 1234 overflows the
    // three-column field.
    const Case cases[] = {
        {"zero minutes and threshold", 0, 0, -3},
        {"wide", 1234, 420, 419},
    };
    for (const Case& c : cases) {
        // Both cases share one wire, so the first page would otherwise come before the second.
        wire->sent.clear();
        tm.run([&] { lock::send_lock_screen(c.minutes, c.threshold, c.percent); });
        test::CallerScreen page;
        for (char b : sent()) page.feed(std::string(1, b));  // split anywhere
        EXPECT_EQ(test::lock_page_mismatch(page, c.minutes, c.threshold, c.percent), "")
            << "case=" << c.name;
        EXPECT_EQ(page.cursor_row(), 23) << "case=" << c.name;
        EXPECT_EQ(page.cursor_col(), 1) << "case=" << c.name;
    }
}

TEST_F(LockedCaller, GetsLockAnsWhenThere) {
    // The 0x1A byte ends the text, so what follows it is not sent, and each CR LF reaches the
    // caller as LF CR.
    const std::string art = "\x1b[1;31mLOCKED\r\nsee you\r\n\x1a trailing record";
    bbs.write("MIRWAY/LOCK.ANS", art);
    const std::string before = bbs.read("TRIBBS/NWORK/DOORS.TMP");
    EXPECT_FALSE(decide(1200));
    EXPECT_EQ(sent(), "\x1b[1;31mLOCKED\n\rsee you\n\r");
    // A locked caller leaves DOORS.TMP as it was; a changed file is the mark of a pass.
    EXPECT_EQ(bbs.read("TRIBBS/NWORK/DOORS.TMP"), before);
}

TEST_F(LockedCaller, UnreadableLockAnsGivesTheBuiltInScreen) {
    // A directory of that name exists but can't be read as a file, whatever rights the test runs
    // with.
    ASSERT_EQ(::mkdir("LOCK.ANS", 0755), 0);
    EXPECT_FALSE(decide(1200));
    EXPECT_EQ(sent(), test::lock_page_golden());
}

TEST_F(LockedCaller, PassShowsNothing) {
    const std::string before = bbs.read("TRIBBS/NWORK/DOORS.TMP");
    // 1215 equals the unlock time, which is enough to pass.
    EXPECT_FALSE(decide(1215));
    EXPECT_EQ(sent(), "");
    EXPECT_NE(bbs.read("TRIBBS/NWORK/DOORS.TMP"), before);
}

TEST_F(LockedCaller, MissingConfigurationStopsBeforeThePage) {
    std::remove("MIRWAY22.CFG");
    // The file is removed after SetUp and still missed, so it is needed at the decision itself.
    // The warning goes to the console, and the caller gets nothing.
    EXPECT_EQ(decide(1200), 1);
    EXPECT_EQ(tm.console.output, "WARNING - MIRWAY22.CFG does not exist!!\n");
    EXPECT_EQ(sent(), "");
}

}  // namespace
