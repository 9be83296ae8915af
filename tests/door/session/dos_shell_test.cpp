// ALT+D: what the door keeps and puts back around the drop to DOS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "door/io/output.h"
#include "pc/models/dos/process.h"
#include "session_fixture.h"

namespace {

// Extended keys are coded as 256 plus the scan code, so they cannot collide with a one-byte
// character; this one is 288.
constexpr int alt_d = 256 + 0x20;

std::string host_cwd() {
    char buf[PATH_MAX] = {};
    return ::getcwd(buf, sizeof buf) ? buf : "";
}

// What the hook sees and does while the sysop is "in DOS".
struct InDos {
    std::string banner_shown;
    int row1_char = 0;
};
// The hook's lambda captures nothing, so it reports what it saw through this global and reaches
// the test's machine through the next one.
InDos in_dos;
test::SessionMachine* current = nullptr;

TEST(DosShell, HookRunsAndEverythingComesBack) {
    test::SessionMachine sm;
    current = &sm;
    auto wire = sm.remote(true);
    sm.dir.write("DROP/SUB/x", "");
    ASSERT_EQ(pc::dos::set_current_dir("C:\\DROP"), 0);
    const std::string cwd_before = host_cwd();
    door_set_color(12, 1);
    door_puts("\n\nBEFORE");
    // The first printing of BEFORE is dropped here, so finding it on the wire below proves that
    // the screen was sent again after the shell.
    wire->sent.clear();
    DoorSession.dos_shell_hook = [] {
        in_dos.banner_shown = current->tm.console.output;
        in_dos.row1_char = current->ch(3, 1);
        // The shell moves about and scribbles on the screen.
        pc::dos::set_current_dir("C:\\DROP\\SUB");
        pc::dos::set_drive(3);
        screen_fill(1, 1, 25, 80, '#', 0x4F);
        door_set_color(2, 0);
    };
    // ALT+D is handled inside door_get_key, which goes on waiting; the z is there to let the call
    // return.
    sm.type({{alt_d, nullptr}, {'z', nullptr}});
    int got = 0;
    EXPECT_EQ(sm.tm.run([&] { got = door_get_key(); }), std::nullopt);
    pc::delay(1);
    EXPECT_EQ(got, 'z');
    EXPECT_EQ(in_dos.banner_shown, "Type EXIT to return to the door.....\n");
    EXPECT_EQ(in_dos.row1_char, ' ') << "the local screen is cleared for the shell";
    EXPECT_EQ(host_cwd(), cwd_before);
    EXPECT_EQ(pc::dos::get_drive(), 2);
    EXPECT_EQ(sm.text(3, 1, 6), "BEFORE");
    // Background 1 in the high four bits and foreground 12 in the low four give 0x1C.
    EXPECT_EQ(sm.attr(3, 1), 0x1C);
    EXPECT_EQ(sm.ch(24, 2), 'J') << "status line back";
    EXPECT_EQ(cursor_row(), 3);
    // BEFORE fills columns 1 to 6, so the cursor rests on column 7, as the final 3;7H sequence
    // also tells the caller.
    EXPECT_EQ(cursor_col(), 7);
    EXPECT_EQ(door_current_fg(), 12);
    EXPECT_EQ(door_current_bg(), 1);
    const std::string& s = wire->sent;
    EXPECT_NE(s.find("\x1b[0;1;33;40m\n\rYour sysop has dropped to DOS.....\n\r"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\x1b[0;1;31;44mBEFORE"), std::string::npos) << s;
    EXPECT_NE(s.find(" \b\x1b[3;7H"), std::string::npos) << s;
}

TEST(DosShell, WithoutAConsoleNoShellRuns) {
    test::SessionMachine sm;
    sm.local("JOHN SMITH");
    door_puts("\nHERE");
    sm.type({{alt_d, nullptr}, {'z', nullptr}});
    EXPECT_EQ(door_get_key(), 'z');
    EXPECT_EQ(sm.text(2, 1, 4), "HERE");
    EXPECT_EQ(pc::dos::run_command_interpreter("banner\n"), -1);
}

}  // namespace
