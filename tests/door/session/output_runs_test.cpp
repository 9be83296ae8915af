// The file display and the screen replays hand the door's output runs; the
// caller and the local screen must get what a character at a time gave.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "door/io/ansi.h"
#include "door/io/output.h"
#include "door/io/screen.h"
#include "door/io/serial.h"
#include "door/session/door.h"
#include "door/session/file_display.h"
#include "door/session/screen_replay.h"
#include "pc/models/dos/files.h"
#include "support/remote_caller.h"
#include "support/test_machine.h"

namespace {

enum class LineEvent { none, hang_up, xoff };

struct Outcome {
    std::string sent;
    // Rows 1-23: the status line below shows the clock, and a character at
    // a time spends a tick on each poll of a line that has lost its carrier.
    std::vector<uint8_t> screen = std::vector<uint8_t>(23 * 160);
    int row = 0, col = 0;
    std::optional<int> exit;
};

// A caller on COM1 or behind the FOSSIL who answers every prompt; one machine per run.
Outcome run(bool fossil, LineEvent event, const std::function<void()>& output) {
    test::ScriptedSession session(fossil);
    test::TestMachine& tm = session.tm;
    std::shared_ptr<test::ScriptedWire> wire = session.wire;
    const std::string answers(4, '\r'), block(1, '\xDB'), xoff(1, '\x13');
    wire->typed = answers;
    if (event == LineEvent::hang_up) wire->hang_up_after = block;
    if (event == LineEvent::xoff) {
        wire->answer = xoff;
        wire->answer_after = block;
    }
    Outcome o;
    o.exit = tm.run(output);
    pc::delay(1);
    o.sent = wire->sent;
    screen_save(1, 1, 23, 80, o.screen.data());
    o.row = cursor_row();
    o.col = cursor_col();
    return o;
}

// ANSI art of `lines` lines, CR LF and bare CR line ends, NULs and a Ctrl-Z near the end.
std::string art_file(int lines, int pieces_per_line) {
    std::mt19937 rng(1954);
    static const char* pieces[] = {"\xDB\xDB\xB2", "\xB1\xB0",    "\x1b[1;31m", "\x1b[0;44m",
                                   "\x1b[5C",      " ",           "\r",         "\0",
                                   "word ",        "\x1b[12;30H", "\t"};
    std::string s;
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < pieces_per_line; ++i) {
            const char* p = pieces[rng() % (sizeof pieces / sizeof *pieces)];
            s += *p ? std::string(p) : std::string(1, '\0');
        }
        s += "\r\n";
    }
    return s + "\x1A" + "SAUCE record\n";
}

// The display as it went a character at a time, the prompt every 22 lines.
void display_by_char(const char* path) {
    FILE* f = pc::dos::fopen(path, "rt");
    int lines = 0;
    for (int ch; (ch = std::fgetc(f)) != EOF;) {
        door_putc(ch);
        if (ch != '\n' || ++lines < 22) continue;
        lines = 0;
        door_puts("<N>onstop or <ENTER> for more? ");
        while (door_get_key() != 13) {
        }
        door_puts("\r                               \r");
    }
    std::fclose(f);
}

// The replay as it went a cell at a time.
void replay_by_char(const uint8_t* image, bool colour) {
    int last_attr = 0;
    char sgr[16] = {};
    for (int row = 1; row <= 23; ++row) {
        for (int col = 1; col <= (row == 23 ? 78 : 80); ++col) {
            const uint8_t* cell = image + ((row - 1) * 80 + (col - 1)) * 2;
            if (colour && cell[1] != last_attr) {
                last_attr = cell[1];
                for (const char* p = kit::attr_to_sgr(last_attr, sgr); *p; ++p)
                    door_putc(uint8_t(*p));
            }
            door_putc(cell[0]);
        }
    }
}

TEST(SessionOutputRuns, DisplayAndReplaySendAndDrawWhatCharactersDid) {
    test::TempDir dir;
    // Pages with prompts; and one page of long lines, where a lost carrier
    // is met in the text, not at a prompt (which ends the program there).
    const std::string path = dir.write("LOCK.ANS", art_file(70, 20));
    const std::string page = dir.write("PAGE.ANS", art_file(21, 80));
    std::vector<uint8_t> image(4000);
    std::mt19937 rng(437);
    for (size_t i = 0; i < image.size(); i += 2) {
        // Mostly blocks and text, some controls; attributes in runs.
        image[i] = uint8_t(rng() % 8 == 0 ? rng() % 32 : 0xB0 + rng() % 0x30);
        image[i + 1] = uint8_t(i % 64 == 0 ? rng() : image[i > 0 ? i - 1 : 1]);
    }
    struct Case {
        const char* name;
        std::function<void()> by_char;
        std::function<void()> by_run;
        bool carrier_may_go = true;
    } cases[] = {
        {"display pages", [&] { display_by_char(path.c_str()); },
         [&] { door_display_file(path.c_str()); }, false},
        {"display a page", [&] { display_by_char(page.c_str()); },
         [&] { door_display_file(page.c_str()); }},
        {"replay in colour", [&] { replay_by_char(image.data(), true); },
         [&] { kit::replay_screen(image.data(), true); }},
        {"replay plain", [&] { replay_by_char(image.data(), false); },
         [&] { kit::replay_screen(image.data(), false); }},
    };
    struct Line {
        const char* name;
        bool fossil;
        LineEvent event;
    } lines[] = {
        {"uart", false, LineEvent::none},
        {"uart carrier lost", false, LineEvent::hang_up},
        {"uart xoff", false, LineEvent::xoff},
        {"fossil", true, LineEvent::none},
        {"fossil carrier lost", true, LineEvent::hang_up},
    };
    for (const Case& c : cases) {
        for (const Line& l : lines) {
            if (l.event == LineEvent::hang_up && !c.carrier_may_go) continue;
            Outcome one = run(l.fossil, l.event, c.by_char);
            Outcome runs = run(l.fossil, l.event, c.by_run);
            std::string name = std::string(c.name) + ", " + l.name;
            EXPECT_FALSE(one.sent.empty()) << "case=" << name;
            EXPECT_EQ(runs.sent, one.sent) << "case=" << name;
            EXPECT_EQ(runs.screen, one.screen) << "case=" << name;
            EXPECT_EQ(runs.row, one.row) << "case=" << name;
            EXPECT_EQ(runs.col, one.col) << "case=" << name;
            EXPECT_EQ(runs.exit, one.exit) << "case=" << name;
        }
    }
}

}  // namespace
