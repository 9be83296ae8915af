// The renderer and key decoder on a pseudo-terminal, read back through
// libvterm (a terminal nobody here wrote).
#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>
#undef columns
#undef lines

#include <csignal>
#include <cstdlib>
#include <string>

#include "pc/core/pc.h"
#include "pc/host/console/terminal_console.h"
#include "pc/host/process/device_identity.h"
#include "pc/launch/console_setup.h"
#include "pc/launch/host_setup.h"
#include "pc/models/bios/cp437.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/bios/screen_console.h"
#include "pc/models/bios/video.h"
#include "support/caller_screen.h"
#include "support/fd_line.h"
#include "support/test_machine.h"

namespace {

struct Pty {
    int master = -1, slave = -1;
    explicit Pty(int rows = 25, int cols = 80) {
        winsize ws{};
        ws.ws_row = uint16_t(rows);
        ws.ws_col = uint16_t(cols);
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) ADD_FAILURE() << "openpty";
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    std::string drain() {
        std::string out;
        char buf[8192];
        ssize_t n = 0;
        while ((n = read(master, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
        return out;
    }
    void type(const std::string& s) {
        ASSERT_EQ(write(master, s.data(), s.size()), ssize_t(s.size()));
    }
};

// A machine whose console is the pty's terminal.
struct TerminalMachine {
    explicit TerminalMachine(int rows = 25, int cols = 80) : pty(rows, cols) {
        setenv("TERM", "xterm-256color", 1);
        std::string error;
        attached = pc::attach_terminal(tm.machine, pty.slave, error);
        EXPECT_TRUE(attached) << error;
    }
    ~TerminalMachine() { pc::detach_console(tm.machine); }
    test::TestMachine tm;
    Pty pty;
    bool attached = false;
};

TEST(Renderer, GlyphsAndColoursReachTheTerminal) {
    TerminalMachine t;
    // Every byte, control range included, in every attribute's colours.
    for (int i = 0; i < 256; ++i)
        pc::poke(0xB800, uint16_t(i * 2), uint16_t(((i * 7) & 0x7F) << 8 | i));
    pc::poke(0xB800, 24 * 160 + 158, 0x9E41);  // blinking yellow on blue, last cell
    t.tm.machine.idle();
    std::string out = t.pty.drain();
    test::CallerScreen s;
    s.feed_utf8(out);
    for (int i = 0; i < 256; ++i) {
        int row = i / 80 + 1, col = i % 80 + 1;
        ASSERT_EQ(s.code_point(row, col), pc::cp437_to_unicode[size_t(i)]) << "byte=" << i;
        // Light grey may come as the terminal's default foreground.
        int fg = (i * 7) & 0x0F;
        static constexpr int ibm_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        ASSERT_EQ(s.cell(row, col).fg, ibm_to_ansi[fg & 7] + (fg & 8)) << "byte=" << i;
    }
    EXPECT_EQ(s.code_point(25, 80), U'A');
    EXPECT_TRUE(s.cell(25, 80).blink);
    // Nothing but the escape sequences curses writes and printable text: no
    // byte of the page went out raw.
    for (unsigned char ch : out)
        ASSERT_TRUE(ch >= 0x20 || ch == 0x1b || ch == '\r' || ch == '\n' || ch == '\b') << int(ch);
}

// Every byte in every attribute, colour and monochrome, and under a terminal
// type without colours: what reaches the terminal is escape sequences and
// UTF-8 text, never a raw C0 or C1 control.
TEST(Renderer, NoRawControlForAnyByteAndAttribute) {
    for (const char* term : {"xterm-256color", "vt100"}) {
        for (int mode : {3, 7}) {
            test::TestMachine tm;
            Pty pty;
            setenv("TERM", term, 1);
            std::string error;
            ASSERT_TRUE(pc::attach_terminal(tm.machine, pty.slave, error)) << error;
            pc::Regs r{};
            r.x.ax = uint16_t(mode);
            pc::int86(0x10, &r, &r);
            uint16_t seg = mode == 7 ? 0xB000 : 0xB800;
            std::string out;
            for (int attr = 0; attr < 256; ++attr) {
                for (int i = 0; i < 2000; ++i)
                    pc::poke(seg, uint16_t(i * 2), uint16_t(attr << 8 | ((i + attr) & 0xFF)));
                tm.machine.idle();
                out += pty.drain();
            }
            pc::detach_console(tm.machine);
            out += pty.drain();
            for (size_t i = 0; i < out.size(); ++i) {
                auto ch = uint8_t(out[i]);
                // vt100's own sgr0 and charset switch use SI and SO.
                bool charset = std::string(term) == "vt100" && (ch == 0x0E || ch == 0x0F);
                bool allowed =
                    ch >= 0x20 || ch == 0x1b || ch == '\r' || ch == '\n' || ch == '\b' || charset;
                ASSERT_TRUE(allowed && ch != 0x7F)
                    << "term=" << term << " mode=" << mode << " byte=" << int(ch);
                if (ch == 0xC2) {
                    // U+0080-U+009F are C1 controls in UTF-8.
                    ASSERT_LT(i + 1, out.size());
                    ASSERT_FALSE(uint8_t(out[i + 1]) >= 0x80 && uint8_t(out[i + 1]) <= 0x9F)
                        << "term=" << term << " mode=" << mode;
                }
            }
        }
    }
}

TEST(Renderer, MonochromeAttributes) {
    // Mode 7 (here on a VGA): the text at B000h, monochrome attributes.
    struct Case {
        const char* name;
        uint8_t attr;
        bool underline, reverse, bold;
    } cases[] = {
        {"normal", 0x07, false, false, false},         {"underline", 0x01, true, false, false},
        {"bright underline", 0x09, true, false, true}, {"reverse", 0x70, false, true, false},
        {"bright", 0x0F, false, false, true},
    };
    TerminalMachine t;
    pc::video_adapter(t.tm.machine).set_mode(7, true);
    for (int i = 0; i < 5; ++i)
        pc::poke(0xB000, uint16_t(i * 2), uint16_t(cases[i].attr << 8 | 'M'));
    t.tm.machine.idle();
    test::CallerScreen s;
    s.feed_utf8(t.pty.drain());
    for (int i = 0; i < 5; ++i) {
        test::CallerScreen::Cell c = s.cell(1, i + 1);
        EXPECT_EQ(s.code_point(1, i + 1), U'M') << "case=" << cases[i].name;
        EXPECT_EQ(c.underline, cases[i].underline) << "case=" << cases[i].name;
        EXPECT_EQ(c.bg == 7, cases[i].reverse) << "case=" << cases[i].name;
        EXPECT_EQ(c.fg >= 8, cases[i].bold) << "case=" << cases[i].name;
    }
}

TEST(Renderer, UnchangedFrameWritesNothing) {
    TerminalMachine t;
    t.tm.machine.idle();
    t.pty.drain();
    for (int i = 0; i < 5; ++i) t.tm.machine.idle();
    EXPECT_EQ(t.pty.drain(), "");
    pc::poke(0xB800, 10, 0x0758);
    t.tm.machine.idle();
    std::string out = t.pty.drain();
    EXPECT_NE(out.find('X'), std::string::npos);
    EXPECT_LT(out.size(), 64u) << "one changed cell, not a full redraw";
}

// A terminal with fewer rows shows the bottom of the page (the status line
// and the latest rows), as many columns as fit from the left.
// A terminal with fewer rows leaves blank rows out first: every row with
// text stays, in order, the bottom row at the bottom; columns past its width
// are cut.
TEST(Renderer, SmallTerminalShowsWhatFits) {
    TerminalMachine t(10, 40);
    pc::poke(0xB800, 14 * 160 + 0 * 2, 0x074E);   // row 15 col 1
    pc::poke(0xB800, 15 * 160 + 0 * 2, 0x0741);   // row 16 col 1
    pc::poke(0xB800, 24 * 160 + 39 * 2, 0x075A);  // row 25 col 40: the bottom right shown
    pc::poke(0xB800, 24 * 160 + 79 * 2, 0x0751);  // row 25 col 80: not
    t.tm.machine.idle();
    test::CallerScreen s(10, 40);
    s.feed_utf8(t.pty.drain());
    int n_row = 0, a_row = 0;
    for (int row = 1; row <= 10; ++row) {
        if (s.code_point(row, 1) == U'N') n_row = row;
        if (s.code_point(row, 1) == U'A') a_row = row;
    }
    EXPECT_GT(n_row, 0);
    EXPECT_EQ(a_row, n_row + 1);
    EXPECT_LT(a_row, 10);
    EXPECT_EQ(s.code_point(10, 40), U'Z');
    EXPECT_EQ(s.row_text(10).find('Q'), std::string::npos);
}

TEST(Renderer, ResizedTerminalIsDrawnAgain) {
    TerminalMachine t(10, 40);
    pc::poke(0xB800, 11 * 160 + 50 * 2, 0x075A);  // row 12 col 51: off the small screen
    t.tm.machine.idle();
    t.pty.drain();
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(t.pty.slave, TIOCSWINSZ, &ws);
    raise(SIGWINCH);
    t.tm.machine.idle();
    t.tm.machine.idle();
    test::CallerScreen s;
    s.feed_utf8(t.pty.drain());
    EXPECT_EQ(s.code_point(12, 51), U'Z');
}

uint16_t next_key(TerminalMachine& t) {
    for (int i = 0; i < 50 && pc::key_queue(t.tm.machine).empty(); ++i) t.tm.machine.idle();
    return pc::key_queue(t.tm.machine).empty() ? 0 : pc::key_queue(t.tm.machine).pop();
}

TEST(KeyDecoding, TerminalKeysBecomeBiosPairs) {
    // Keys as the terminal's own description says it sends them (keypad on).
    struct Case {
        const char* name;
        const char* cap;    // terminfo capability, or nullptr
        const char* bytes;  // else these bytes
        uint16_t bios;
    } cases[] = {
        {"lone ESC", nullptr, "\x1b", 0x011B},
        {"ESC d is ALT+D", nullptr,
         "\x1b"
         "d",
         0x2000},
        {"F10", "kf10", nullptr, 0x4400},
        {"F1", "kf1", nullptr, 0x3B00},
        {"F9", "kf9", nullptr, 0x4300},
        {"HOME", "khome", nullptr, 0x4700},
        {"END", "kend", nullptr, 0x4F00},
        {"PGUP", "kpp", nullptr, 0x4900},
        {"PGDN", "knp", nullptr, 0x5100},
        {"up", "kcuu1", nullptr, 0x4800},
        {"left", "kcub1", nullptr, 0x4B00},
        {"INS", "kich1", nullptr, 0x5200},
        {"DEL", "kdch1", nullptr, 0x5300},
        {"Enter", nullptr, "\r", 0x1C0D},
        {"Backspace", nullptr, "\x7f", 0x0E08},
        {"Tab", nullptr, "\t", 0x0F09},
        {"a", nullptr, "a", 0x1E61},
        {"box glyph", nullptr, "\xe2\x94\x80", 0x00C4},
    };
    TerminalMachine t;
    for (const Case& c : cases) {
        std::string bytes = c.bytes ? c.bytes : "";
        if (c.cap) {
            char* s = tigetstr(const_cast<char*>(c.cap));
            ASSERT_TRUE(s && s != reinterpret_cast<char*>(-1)) << "case=" << c.name;
            bytes = s;
        }
        t.pty.type(bytes);
        EXPECT_EQ(next_key(t), c.bios) << "case=" << c.name;
        EXPECT_TRUE(pc::key_queue(t.tm.machine).empty()) << "case=" << c.name;
        pc::key_queue(t.tm.machine).clear();
        t.pty.drain();
    }
}

// More keys than the BIOS buffer holds, typed at once (a paste into chat):
// the rest waits on the terminal instead of being lost.
TEST(KeyDecoding, APasteLongerThanTheBufferArrivesWhole) {
    TerminalMachine t;
    const std::string text = "the sysop pastes a line much longer than fifteen keys";
    t.pty.type(text);
    std::string got;
    for (size_t i = 0; i < text.size(); ++i) got += char(next_key(t) & 0xFF);
    EXPECT_EQ(got, text);
}

TEST(ConsoleSafety, TheCallersLineIsNeverTheConsole) {
    Pty a, b;
    int a_again = open(ttyname(a.slave), O_RDWR | O_NOCTTY);
    ASSERT_GE(a_again, 0);
    EXPECT_TRUE(pc::is_line_device(a_again, {a.slave}));
    EXPECT_FALSE(pc::is_line_device(a_again, {b.slave}));
    test::TestMachine tm;
    test::attach_fd_line(tm.machine, 0, a.slave);
    setenv("TERM", "xterm-256color", 1);
    std::string error;
    EXPECT_FALSE(pc::attach_terminal(tm.machine, a_again, error));
    EXPECT_EQ(error, "the console terminal is the caller's line");
    // A line the options name by path, not opened yet, counts too.
    test::TestMachine by_path;
    by_path.machine.config.com[1].line = ttyname(a.slave);
    EXPECT_FALSE(pc::attach_terminal(by_path.machine, a_again, error));
    by_path.machine.config.com[1].line = ttyname(b.slave);
    ASSERT_TRUE(pc::attach_terminal(by_path.machine, a_again, error)) << error;
    EXPECT_TRUE(pc::is_console_terminal(by_path.machine, a.slave));
    EXPECT_FALSE(pc::is_console_terminal(by_path.machine, b.slave));
    pc::detach_console(by_path.machine);
    close(a_again);
}

// The console is opened as /dev/tty, whose own device number is not the
// terminal's: a line on that terminal, by descriptor or by path, is still
// the console. Checked in a child that has the pty as its controlling terminal.
TEST(ConsoleSafety, TheControllingTerminalThroughDevTtyIsTheLine) {
    Pty a, b;
    std::string a_path = ttyname(a.slave), b_path = ttyname(b.slave);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int bad = 0;
        if (setsid() < 0 || ioctl(a.slave, TIOCSCTTY, 0) != 0) _exit(100);
        int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
        if (tty < 0) _exit(101);
        if (!pc::is_line_device(tty, {a.slave})) bad |= 1;
        if (pc::is_line_device(tty, {b.slave})) bad |= 2;
        if (!pc::is_line_device(a.slave, {tty})) bad |= 4;
        setenv("TERM", "xterm-256color", 1);
        std::string error;
        test::TestMachine by_path;
        by_path.machine.config.com[0].line = a_path;
        if (pc::attach_terminal(by_path.machine, tty, error)) bad |= 8;
        by_path.machine.config.com[0].line = "/dev/tty";
        if (pc::attach_terminal(by_path.machine, tty, error)) bad |= 16;
        by_path.machine.config.com[0].line = b_path;
        if (!pc::attach_terminal(by_path.machine, tty, error)) bad |= 32;
        pc::detach_console(by_path.machine);
        // The stdio pair on the terminal itself.
        test::TestMachine on_stdio;
        on_stdio.machine.config.fossil = "stdio";
        dup2(a.slave, STDIN_FILENO);
        if (pc::attach_terminal(on_stdio.machine, tty, error)) bad |= 64;
        _exit(bad);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: line fd not seen, 2: other pty seen, 4: reverse, "
                                         "8: line path not refused, 16: /dev/tty path not "
                                         "refused, 32: other pty refused, 64: stdio on the "
                                         "terminal not refused";
}

TEST(ConsoleModes, NoneAndAutoRunHeadlessTtyRefuses) {
    // The controlling terminal, if this test has one, made the caller's line.
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    struct Case {
        const char* name;
        pc::ConsoleMode mode;
        bool attached;
    } cases[] = {
        {"none", pc::ConsoleMode::none, true},
        {"auto", pc::ConsoleMode::automatic, true},
        {"tty", pc::ConsoleMode::tty, false},
    };
    for (const Case& c : cases) {
        pc::Config cfg;
        cfg.console = c.mode;
        test::TestMachine tm(cfg);
        if (tty >= 0) test::attach_fd_line(tm.machine, 0, tty);
        std::string error;
        EXPECT_EQ(pc::attach_console(tm.machine, error), c.attached) << "case=" << c.name;
        EXPECT_EQ(pc::console_fd(), -1) << "case=" << c.name;
        if (!c.attached) {
            EXPECT_NE(error.find("--console=tty"), std::string::npos) << "case=" << c.name;
        }
        pc::detach_console(tm.machine);
    }
    if (tty >= 0) close(tty);
}

TEST(Console, SuspendGivesTheTerminalBackAndResumeRedraws) {
    TerminalMachine t;
    pc::poke(0xB800, 0, 0x1F51);
    t.tm.machine.idle();
    t.pty.drain();
    termios modes{};
    tcgetattr(t.pty.slave, &modes);
    EXPECT_FALSE(modes.c_lflag & ICANON) << "raw while the screen is live";
    pc::console_suspend();
    tcgetattr(t.pty.slave, &modes);
    EXPECT_TRUE(modes.c_lflag & ICANON) << "the shell gets a cooked terminal";
    EXPECT_TRUE(modes.c_lflag & ECHO);
    t.pty.drain();
    t.tm.machine.idle();
    EXPECT_EQ(t.pty.drain(), "") << "nothing drawn while suspended";
    pc::console_resume();
    tcgetattr(t.pty.slave, &modes);
    EXPECT_FALSE(modes.c_lflag & ICANON);
    test::CallerScreen s;
    s.feed_utf8(t.pty.drain());
    EXPECT_EQ(s.code_point(1, 1), U'Q') << "the whole page drawn again";
}

TEST(ScreenConsole, WritesAtTheCursorAndReadsALineWithEcho) {
    TerminalMachine t;
    pc::Video& v = pc::video_adapter(t.tm.machine);
    v.set_cursor(3, 0);
    pc::con_write("Name? ", 6);
    EXPECT_EQ(pc::peekb(0xB800, 3 * 160), 'N');
    t.pty.type("Bob\x7fn\r");
    char line[32];
    ASSERT_TRUE(pc::con_gets(line, sizeof line));
    EXPECT_STREQ(line, "Bon");
    EXPECT_EQ(pc::peekb(0xB800, 3 * 160 + 6 * 2), 'B');
    EXPECT_EQ(pc::peekb(0xB800, 3 * 160 + 8 * 2), 'n');
    EXPECT_EQ(v.cursor().row, 4);
    pc::con_printf("Unable to open: X\n");
    auto* con = dynamic_cast<pc::TerminalConsole*>(&t.tm.machine.console());
    ASSERT_NE(con, nullptr);
    EXPECT_EQ(con->recent_output(), "Unable to open: X\n");
}

TEST(ScreenConsole, ReprintsTheLastMessageAfterGivingTheTerminalBack) {
    TerminalMachine t;
    pc::con_printf("\xfe Unable to open: C:\\TRIBBS\\X.DAT");
    t.pty.drain();
    pc::detach_console(t.tm.machine);
    std::string after = t.pty.drain();
    size_t at = after.find("\u25a0 Unable to open: C:\\TRIBBS\\X.DAT");
    ASSERT_NE(at, std::string::npos) << "the CP437 square as the terminal shows it";
    EXPECT_EQ(pc::console_fd(), -1);
}

}  // namespace
