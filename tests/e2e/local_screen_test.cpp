// The local screen on a real terminal: a small program of the stand-in PC
// (this test binary, started again with MIRWAY_SCREEN_DEMO set) draws with
// the door's screen and interpreter under tmux; capture-pane shows what the
// sysop sees, and what is left after the program ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "door/io/ansi.h"
#include "door/io/screen.h"
#include "door_process.h"
#include "pc/core/pc.h"
#include "pc/launch/launcher.h"
#include "support/tmux_session.h"

namespace {

int demo_entry(int, char**) {
    screen_init();
    screen_fill(1, 1, 25, 80, ' ', 0x07);
    screen_fill(24, 1, 25, 80, ' ', 0x70);
    std::string status = "Status: demo pid " + std::to_string(getpid()) + " ";
    screen_put_string(24, 2, status.c_str());
    cursor_move(1, 1);
    local_ansi_puts("\x1b[1;33;44m\xC9\xCD\xCD\xBB caf\x82 \xDB\xB1\xB0\x1b[0m\r\n");
    local_ansi_puts("\x1b[5;31mblink\x1b[0m \x01\x0e\r\nPress a key: ");
    int key = key_read();
    pc::con_printf("Demo ended: key %d\n", key);
    pc::exit(1);
}

// Runs the demo instead of the tests when asked to.
const bool demo_ran = [] {
    if (!std::getenv("MIRWAY_SCREEN_DEMO")) return false;
    char name[] = "demo";
    char console[] = "--console=tty";
    char* argv[] = {name, console, nullptr};
    pc::Program p{"demo", "1", "", demo_entry};
    int status = pc::run(2, argv, p);
    std::fflush(nullptr);
    _exit(status);
}();

std::string self() {
    char buf[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// The demo, then the shell says how it ended and keeps the pane open, so
// the terminal's state after the program is there to look at.
std::string demo_command() {
    return "sh -c " + test::shell_quote("env MIRWAY_SCREEN_DEMO=1 LANG=C.UTF-8 " +
                                        test::shell_quote(self()) + "; echo \"exit=$?\"; sleep 60");
}

int demo_pid(const test::TmuxSession& tmux) {
    std::string text = tmux.capture();
    size_t at = text.find("demo pid ");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 9);
}

TEST(LocalScreen, GlyphsColoursAndKeysUnderTmuxThenTerminalRestored) {
    test::TmuxSession tmux(demo_command());
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("Press a key")) << tmux.capture();
    std::string text = tmux.capture();
    EXPECT_NE(text.find("╔══╗ café █▒░"), std::string::npos) << text;
    EXPECT_NE(text.find("blink ☺♫"), std::string::npos) << text;
    EXPECT_NE(text.find("Status: demo"), std::string::npos) << text;
    std::string coloured = tmux.capture(true);
    // Bright yellow on blue, blinking red, black on grey.
    EXPECT_NE(coloured.find("\x1b[93m\x1b[44m╔"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("\x1b[5m"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("\x1b[30m\x1b[47m"), std::string::npos) << coloured;
    EXPECT_EQ(tmux.format("#{alternate_on}"), "1");
    EXPECT_EQ(tmux.format("#{cursor_y},#{cursor_x}"), "2,13");

    tmux.send_keys("F10");
    ASSERT_TRUE(tmux.wait_for("exit=1")) << tmux.capture();
    EXPECT_EQ(tmux.format("#{alternate_on}"), "0") << "the screen given back";
    EXPECT_EQ(tmux.format("#{cursor_flag}"), "1") << "the cursor shown again";
    EXPECT_NE(tmux.capture().find("Demo ended: key 324"), std::string::npos)
        << "the last message stays readable";
}

TEST(LocalScreen, EscapeAndAltKeysUnderTmux) {
    struct Case {
        const char* name;
        const char* keys;
        const char* shown;
    } cases[] = {
        {"lone ESC", "Escape", "key 27"},
        {"ALT+D", "M-d", "key 288"},
        {"HOME", "Home", "key 327"},
    };
    for (const Case& c : cases) {
        test::TmuxSession tmux(demo_command());
        ASSERT_TRUE(tmux.wait_for("Press a key")) << "case=" << c.name;
        tmux.send_keys(c.keys);
        EXPECT_TRUE(tmux.wait_for(c.shown)) << "case=" << c.name << "\n" << tmux.capture();
    }
}

TEST(LocalScreen, SigtermGivesTheTerminalBack) {
    test::TmuxSession tmux(demo_command());
    ASSERT_TRUE(tmux.wait_for("Press a key"));
    int pid = demo_pid(tmux);
    ASSERT_GT(pid, 0) << tmux.capture();
    kill(pid, SIGTERM);
    // Through the program's exit path, with the status of a lost carrier.
    ASSERT_TRUE(tmux.wait_for("exit=0")) << tmux.capture();
    EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
    EXPECT_EQ(tmux.format("#{cursor_flag}"), "1");
}

// On 80x25, and on a terminal one row short (80x24 is common), which shows
// the bottom of the page: the whole status line with it.
TEST(LocalScreen, TheDoorsLockScreenAndStatusLineForALocalCaller) {
    for (int rows : {25, 24}) {
        const std::string name = "80x" + std::to_string(rows);
        e2e::BbsTree tree;
        std::string door = "cd " + test::shell_quote(tree.mirway()) +
                           " && LANG=C.UTF-8 env LD_PRELOAD=" MIRWAY_FAKETIME_LIB
                           " FAKETIME='@2026-12-24 12:14:00' " +
                           test::shell_quote(MIRWAY_BINARY) +
                           " --drive=C:" + test::shell_quote(tree.dir.path()) + " DOOR.CFG LOCAL";
        test::TmuxSession tmux("sh -c " + test::shell_quote(door + "; echo \"exit=$?\"; sleep 60"),
                               80, rows);
        ASSERT_TRUE(tmux.wait_for("Please enter your name")) << name << " " << tmux.capture();
        tmux.send_keys("John Doe", true);
        tmux.send_keys("Enter");
        ASSERT_TRUE(tmux.wait_for("<Press A Key To Continue>")) << name << " " << tmux.capture();
        std::string text = tmux.capture();
        EXPECT_NE(text.find("\u250c\u2500\u2510"), std::string::npos)
            << name << " " << text;  // box corners and edges
        EXPECT_NE(text.find(" John Doe "), std::string::npos) << name << ": status line row 24";
        EXPECT_NE(text.find("MiRRoWaY v2.2"), std::string::npos) << name << " " << text;
        EXPECT_NE(text.find("Time Left"), std::string::npos) << name << ": status line row 25";
        std::string coloured = tmux.capture(true);
        EXPECT_NE(coloured.find("\x1b[30m\x1b[47m John Doe"), std::string::npos)
            << name << ": black on grey status line";
        tmux.send_keys("a");
        ASSERT_TRUE(tmux.wait_for("exit=0")) << name << " " << tmux.capture();
        EXPECT_EQ(tmux.capture().find("call:"), std::string::npos)
            << name << ": the sysop saw the call, no log line for it";
        EXPECT_EQ(tmux.format("#{alternate_on}"), "0") << name;
        EXPECT_EQ(tmux.format("#{cursor_flag}"), "1") << name;
    }
}

// A door started as a background job of the terminal's shell (a BBS run with
// `&`) must not be stopped by the terminal: --console=auto runs it headless,
// --console=tty refuses at once, and a message still gets out with `stty
// tostop` set.
TEST(LocalScreen, ABackgroundJobIsNeverStoppedByTheTerminal) {
    struct Case {
        const char* name;
        const char* before;  // shell commands before the door
        const char* options;
        const char* kit_file;
        bool remote;  // a locked caller on COM1, else one passed by name
        const char* ends;
    } cases[] = {
        {"auto", "", "--console=auto", "DOOR.CFG", false, "exit=0"},
        {"tty", "", "--console=tty", "DOOR.CFG", false, "exit=1"},
        {"message with tostop", "stty tostop; ", "--console=auto", "MISSING.CFG", false,
         "Unable to open file: MISSING.CFG"},
        // The terminal as the caller's stdio line: its reads fail, which ends
        // the call, and its modes are not the door's to change.
        {"stdio line", "", "--console=none --fossil=stdio", "DOOR.CFG", true, "exit=0"},
    };
    for (const Case& c : cases) {
        e2e::BbsTree tree;
        if (c.remote) {
            tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
            tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
            tree.call_begins_now();
        } else {
            tree.set_line("TRIBBS/DOOR.SYS", 10, "Visiting Friend");  // on names.dat: passed
        }
        std::string door =
            "cd " + test::shell_quote(tree.mirway()) + " && " + test::shell_quote(MIRWAY_BINARY) +
            " --drive=C:" + test::shell_quote(tree.dir.path()) + " " + c.options + " " + c.kit_file;
        // Job control on: the job gets a process group of its own, not the terminal's.
        test::TmuxSession tmux(
            "sh -c " +
            test::shell_quote(std::string("set -m; ") + c.before + "modes=$(stty -g); " + door +
                              " & wait $!; echo \"exit=$?\"; " +
                              "[ \"$(stty -g)\" = \"$modes\" ] && echo modes-kept; sleep 60"));
        EXPECT_TRUE(tmux.wait_for(c.ends)) << "case=" << c.name << " " << tmux.capture();
        EXPECT_TRUE(tmux.wait_for("modes-kept")) << "case=" << c.name << " " << tmux.capture();
        EXPECT_EQ(tmux.capture().find("exit=150"), std::string::npos) << "case=" << c.name;
    }
}

// A TERM the console cannot draw on (unset, unknown, without cursor
// addressing) is named with what to set: auto runs headless and says so,
// --console=tty and --attach end with status 1.
TEST(LocalScreen, ATerminalTheConsoleCannotDriveIsNamed) {
    struct Term {
        const char* env;  // before the door's command
        const char* problem;
    } terms[] = {
        {"env TERM=dumb", "TERM=dumb cannot place the cursor: set TERM to the terminal's type"},
        {"env TERM=no-such-term", "TERM=no-such-term has no terminfo entry: set TERM to the"},
        {"env -u TERM", "TERM is not set: set TERM to the terminal's type"},
    };
    struct Mode {
        const char* options;
        const char* what;  // the message's subject
        const char* ends;
        bool headless_note;
    } modes[] = {
        {"--console=auto", "mirway22: console: ", "exit=0", true},
        {"--console=tty", "mirway22: --console=tty: ", "exit=1", false},
        {"--attach=/nonexistent/node.sock", "mirway22: --attach: ", "exit=1", false},
    };
    for (const Term& t : terms)
        for (const Mode& m : modes) {
            const std::string name = std::string(t.env) + " " + m.options;
            e2e::BbsTree tree;
            tree.set_line("TRIBBS/DOOR.SYS", 10, "Visiting Friend");  // passed by name
            const std::string err = tree.dir.path() + "/stderr.txt";
            std::string door = "cd " + test::shell_quote(tree.mirway()) + " && " + t.env + " " +
                               test::shell_quote(MIRWAY_BINARY) +
                               " --drive=C:" + test::shell_quote(tree.dir.path()) + " " +
                               m.options + " DOOR.CFG 2>" + test::shell_quote(err);
            test::TmuxSession tmux("sh -c " +
                                   test::shell_quote(door + "; echo \"exit=$?\"; sleep 60"));
            ASSERT_TRUE(tmux.wait_for(m.ends)) << "case=" << name << " " << tmux.capture();
            std::string said = tree.read("stderr.txt");
            EXPECT_EQ(said.rfind(std::string(m.what) + t.problem, 0), 0u)
                << "case=" << name << " " << said;
            EXPECT_EQ(said.find("the door runs without a local screen") != std::string::npos,
                      m.headless_note)
                << "case=" << name << " " << said;
            // One line of it; a headless run's line about the call may follow.
            size_t second = said.find('\n') + 1;
            EXPECT_TRUE(second == said.size() || said.find("mirway22: call: ", second) == second)
                << "case=" << name << said;
        }
}

}  // namespace
