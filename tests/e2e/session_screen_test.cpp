// The session kit on a real terminal under tmux: the status line for a local
// and a remote caller, and ALT+D to the shell and back.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "door_process.h"
#include "support/callers.h"
#include "support/tmux_session.h"

namespace {

// The door on the example BBS (a locked caller at 12:00) on the tmux pane;
// `line` adds the caller's line option.
std::string door_command(const e2e::BbsTree& tree, const std::string& line = "") {
    return "cd " + test::shell_quote(tree.mirway()) +
           " && SHELL=/bin/sh LANG=C.UTF-8 exec env LD_PRELOAD=" MIRWAY_FAKETIME_LIB
           " FAKETIME='@2026-12-24 12:00:00' " +
           test::shell_quote(MIRWAY_BINARY) + " --drive=C:" + test::shell_quote(tree.dir.path()) +
           " --console=tty " + line + " DOOR.CFG";
}

// DOOR.SYS names a caller at 2400 bit/s on COM1; the door's option that puts
// the pty's door end behind COM1.
std::string caller_on_com1(e2e::BbsTree& tree, const test::PtyCaller& caller) {
    tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
    tree.set_line("TRIBBS/DOOR.SYS", 2, "2400");
    return "--com1=" + caller.path();
}

TEST(SessionScreen, StatusLineOfEachCaller) {
    struct Case {
        std::string name;
        bool remote;
        std::string speed;  // at column 52 of row 25
    } cases[] = {{"local", false, "(LOCAL)"}, {"2400 bit/s", true, "(2400)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("case=" + c.name);
        e2e::BbsTree tree;
        test::PtyCaller caller;
        const std::string line = c.remote ? caller_on_com1(tree, caller) : "";
        test::TmuxSession tmux("sh -c " + test::shell_quote(door_command(tree, line)), 80, 25);
        ASSERT_TRUE(tmux.started());
        ASSERT_TRUE(tmux.wait_for(c.speed)) << tmux.capture();
        ASSERT_TRUE(tmux.wait_for("MiRRoWaY v2.2")) << tmux.capture();
        std::vector<std::string> rows = tmux.capture_rows();
        EXPECT_EQ(rows[23].substr(0, 12), " Jo Newcomer") << rows[23];
        EXPECT_NE(rows[24].find("Time Left:  60"), std::string::npos) << rows[24];
        EXPECT_EQ(rows[24].find(c.speed), size_t(51)) << rows[24];
        tmux.send_keys("Home");
        ASSERT_TRUE(tmux.wait_for("[F9] Quit Door")) << tmux.capture();
        tmux.send_keys("F9");
        EXPECT_TRUE(tmux.wait_dead());
    }
}

TEST(SessionScreen, AltDRunsTheShellAndTheScreenComesBack) {
    e2e::BbsTree tree;
    test::PtyCaller caller;
    const std::string line = caller_on_com1(tree, caller);
    test::TmuxSession tmux("sh -c " + test::shell_quote(door_command(tree, line)), 80, 25);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("<Press A Key To Continue>")) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for("(2400)")) << tmux.capture();
    const std::vector<std::string> before = tmux.capture_rows();

    tmux.send_keys("M-d");
    ASSERT_TRUE(tmux.wait_for("Type EXIT to return to the door.....")) << tmux.capture();
    // The shell runs on the console terminal as its foreground process group
    // and holds no descriptor of the line.
    tmux.send_keys("echo SHELL-$((6*7)) LINE-$(ls -l /proc/$$/fd | grep -c " + caller.path() +
                       ") $(awk '{print ($5 == $8) ? \"FG\" : \"BG\"}' /proc/$$/stat)",
                   true);
    tmux.send_keys("Enter");
    ASSERT_TRUE(tmux.wait_for("SHELL-42 LINE-0 FG")) << tmux.capture();
    tmux.send_keys("exit", true);
    tmux.send_keys("Enter");

    ASSERT_TRUE(tmux.wait_for("<Press A Key To Continue>")) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for("(2400)")) << tmux.capture();
    std::vector<std::string> after = tmux.capture_rows();
    for (int row = 1; row <= 25; ++row) {
        if (row == 24) continue;  // minutes on may have moved
        EXPECT_EQ(after[size_t(row - 1)], before[size_t(row - 1)]) << "case=row " << row;
    }
    EXPECT_EQ(after[23].substr(0, 12), " Jo Newcomer");
    // The caller was told and got the screen again.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (caller.received.find("Your sysop has dropped to DOS.....") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        caller.read(caller.received.size() + 1, 1000);
    EXPECT_NE(caller.received.find("Your sysop has dropped to DOS....."), std::string::npos);
    tmux.send_keys("F9");
    EXPECT_TRUE(tmux.wait_dead());
}

// On 80x25 and on a terminal one row short, where every chat row still shows.
TEST(SessionScreen, TimeKeysAndChatOnARealTerminal) {
    for (int rows : {25, 24}) {
        const std::string name = "80x" + std::to_string(rows);
        e2e::BbsTree tree;
        test::TmuxSession tmux("sh -c " + test::shell_quote(door_command(tree)), 80, rows);
        ASSERT_TRUE(tmux.started());
        ASSERT_TRUE(tmux.wait_for("<Press A Key To Continue>")) << name << tmux.capture();
        ASSERT_TRUE(tmux.wait_for("Time Left:  60")) << name << tmux.capture();
        tmux.send_keys("F7");
        EXPECT_TRUE(tmux.wait_for("Time Left:  65")) << name << tmux.capture();
        tmux.send_keys("F6");
        tmux.send_keys("F6");
        EXPECT_TRUE(tmux.wait_for("Time Left:  55")) << name << tmux.capture();
        tmux.send_keys("F10");
        ASSERT_TRUE(tmux.wait_for("[ Chat Mode ]")) << name << tmux.capture();
        tmux.send_keys("line one", true);
        tmux.send_keys("Enter");
        tmux.send_keys("line two", true);
        EXPECT_TRUE(tmux.wait_for("line two")) << name << tmux.capture();
        std::vector<std::string> shown = tmux.capture_rows(rows);
        EXPECT_EQ(shown[0].substr(0, 8), "line one") << name << tmux.capture();
        EXPECT_EQ(shown[1].substr(0, 8), "line two") << name << tmux.capture();
        EXPECT_NE(tmux.capture().find("Time Left"), std::string::npos) << name << tmux.capture();
        tmux.send_keys("Escape");
        ASSERT_TRUE(tmux.wait_for("<Press A Key To Continue>")) << name << tmux.capture();
        EXPECT_EQ(tmux.capture().find("[ Chat Mode ]"), std::string::npos)
            << name << tmux.capture();
        tmux.send_keys("F9");
        EXPECT_TRUE(tmux.wait_dead()) << name;
    }
}

}  // namespace
