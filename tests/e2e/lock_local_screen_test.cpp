// The sysop's view: under tmux the local screen shows the caller's rows 1-23
// and the status line on rows 24-25.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <chrono>

#include "door_process.h"
#include "support/caller_screen.h"
#include "support/callers.h"
#include "support/tmux_session.h"

namespace {

// Trailing blanks carry no meaning on a screen, and the two captures may pad their rows
// differently, so both sides of a comparison go through here.
std::string rstrip(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string utf8_row(const test::CallerScreen& page, int row) {
    std::string out;
    // The cast matters where char is signed: 0xDB would otherwise arrive as a negative number and
    // not as its CP437 code.
    for (char c : page.text(row, 1, 80)) out += test::cp437_to_utf8(static_cast<unsigned char>(c));
    return rstrip(out);
}

TEST(LocalScreen, ShowsTheCallersPageAndTheStatusLine) {
    e2e::BbsTree tree;
    tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
    tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
    test::PtyCaller caller;
    // exec makes the door replace the shell, so the pane's process ends with the door and
    // wait_dead can see it. The @ in FAKETIME sets a starting time from which the clock runs on.
    const std::string command = "cd " + test::shell_quote(tree.mirway()) +
                                " && LANG=C.UTF-8 exec env LD_PRELOAD=" MIRWAY_FAKETIME_LIB
                                " FAKETIME='@2026-12-24 12:00:00' " +
                                test::shell_quote(MIRWAY_BINARY) +
                                " --drive=C:" + test::shell_quote(tree.dir.path()) +
                                " --console=tty --com1=" + caller.path() + " DOOR.CFG";
    test::TmuxSession tmux("sh -c " + test::shell_quote(command), 80, 25);
    ASSERT_TRUE(tmux.started());
    // The colour reset and cursor move after the prompt are part of the mark, so the page is
    // complete when it is found.
    const std::string page_end = "<Press A Key To Continue>\x1b[0m\x1b[255D";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Each read asks for one byte more than has arrived, so it returns on any progress; the
    // deadline ends the loop if the page stops short.
    while (caller.received.find(page_end) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        caller.read(caller.received.size() + 1, 1000);
    ASSERT_NE(caller.received.find(page_end), std::string::npos) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for("<Press A Key To Continue>"));
    test::CallerScreen page;
    page.feed(caller.received);
    std::vector<std::string> local;
    // The renderer draws at its next idle point; wait until row 21 is there too.
    ASSERT_TRUE(tmux.wait_for("PLeaSe PaRTiCiPaTe"));
    local = tmux.capture_rows();
    // Screen rows count from 1 and the captured vector from 0, so row 23 is local[22], and
    // local[23] and local[24] are the status line on rows 24 and 25.
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(rstrip(local[size_t(row - 1)]), utf8_row(page, row)) << "case=row " << row;
    EXPECT_NE(local[23].find("Jo Newcomer"), std::string::npos) << local[23] << "\n" << local[24];
    EXPECT_NE(local[23].find("MiRRoWaY v2.2"), std::string::npos) << local[23];
    EXPECT_NE(rstrip(local[24]), "");
    caller.send("x");
    EXPECT_TRUE(tmux.wait_dead());
}

}  // namespace
