// Door output in runs against the same output a character at a time: the
// bytes on the line and the local screen must not tell them apart, whatever
// happens on the line meanwhile.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "door/io/ansi.h"
#include "door/io/output.h"
#include "door/io/screen.h"
#include "door/io/serial.h"
#include "door/io/session_record.h"
#include "pc/host/line/line.h"
#include "pc/models/devices/serial_hardware.h"
#include "support/remote_caller.h"
#include "support/test_machine.h"

namespace {

// Door text and ANSI art mixed: words, both line ends, colours, cursor
// moves, tabs, CP437 blocks, a clear now and then.
std::string corpus(size_t bytes, bool with_nul) {
    static const char* pieces[] = {
        "caller ",  "time left ", "\n",      "\r\n",    "\x1b[1;33m", "\x1b[0;37;40m",
        "\x1b[31m", "\x1b[10;5H", "\x1b[3C", "\x1b[2A", "\t",         "\xDB\xDC\xB1\xB2",
        "\x1b[K",   "\x1b[s",     "\x1b[u",  "\x1b[2J", "\x0c",       "\b",
        "\x1b[",    "77",         ";4",      "m",       "\x1b",       "x",
    };
    std::mt19937 rng(2322);
    std::string s;
    while (s.size() < bytes) {
        s += pieces[rng() % (sizeof pieces / sizeof *pieces)];
        if (with_nul && rng() % 50 == 0) s += '\0';
    }
    return s;
}

// What happens on the line while the output goes.
enum class LineEvent { none, hang_up, xoff, full };

struct Outcome {
    std::string sent;
    std::vector<uint8_t> screen = std::vector<uint8_t>(4000);
    int row = 0, col = 0, fg = 0, bg = 0;
    int64_t took_ms = 0;  // on the test's clock
};

// A caller on COM1 (built-in driver) or behind the FOSSIL; one machine per run.
Outcome run(bool fossil, LineEvent event, const std::function<void()>& output, bool fifo = true) {
    test::ScriptedSession session(fossil, fifo);
    test::TestMachine& tm = session.tm;
    std::shared_ptr<test::ScriptedWire> wire = session.wire;
    // Each event comes with the line's first hand-over, in mid-run.
    const std::string first_byte(1, 'c'), xoff(1, '\x13');
    switch (event) {
        case LineEvent::none: break;
        case LineEvent::hang_up: wire->hang_up_after = first_byte; break;
        case LineEvent::xoff:
            wire->answer = xoff;
            wire->answer_after = first_byte;
            break;
        case LineEvent::full: wire->accept_bytes = 5000; break;
    }
    // Time passes as the output runs (each call, and each byte the host took,
    // a line of about 8 Mbit/s), so the line is looked at meanwhile.
    size_t timed = 0;
    tm.machine.at_every_entry([&tm, &timed, wire] {
        tm.clock.advance_ns(10'000 + 1'000 * int64_t(wire->sent.size() - timed));
        timed = wire->sent.size();
    });
    int64_t start_ms = pc::clock_ms();
    output();
    Outcome o;
    o.took_ms = pc::clock_ms() - start_ms;
    pc::delay(1);
    o.sent = wire->sent;
    screen_save(1, 1, 25, 80, o.screen.data());
    o.row = cursor_row();
    o.col = cursor_col();
    o.fg = local_ansi_fg();
    o.bg = local_ansi_bg();
    return o;
}

TEST(OutputRuns, SameBytesAndScreenAsCharacterByCharacter) {
    const std::string text = corpus(12000, false);
    const std::string with_nul = corpus(12000, true);
    const std::string left(600, 'a'), right(400, 'b');
    struct Case {
        const char* name;
        std::function<void()> by_char;
        std::function<void()> by_run;
    } cases[] = {
        {"door_puts",
         [&] {
             for (char c : text) door_putc(static_cast<unsigned char>(c));
         },
         [&] { door_puts(text.c_str()); }},
        {"door_write with NULs",
         [&] {
             for (char c : with_nul) door_putc(static_cast<unsigned char>(c));
         },
         [&] { door_write(with_nul.data(), int(with_nul.size())); }},
        {"door_printf stopped by a NUL",
         [&] {
             char buf[1024];
             std::snprintf(buf, sizeof buf, "%s\n%c%s", left.c_str(), 0, right.c_str());
             for (const char* p = buf; *p; ++p) door_putc(static_cast<unsigned char>(*p));
         },
         [&] { door_printf("%s\n%c%s", left.c_str(), 0, right.c_str()); }},
    };
    struct Line {
        const char* name;
        bool fossil;
        LineEvent event;
        bool fifo = true;  // the UART a 16550; false: an 8250/16450
    } lines[] = {
        {"uart", false, LineEvent::none},
        {"uart carrier lost", false, LineEvent::hang_up},
        {"uart xoff", false, LineEvent::xoff},
        {"uart line full", false, LineEvent::full},
        {"8250", false, LineEvent::none, false},
        {"8250 carrier lost", false, LineEvent::hang_up, false},
        {"8250 xoff", false, LineEvent::xoff, false},
        {"8250 line full", false, LineEvent::full, false},
        {"fossil", true, LineEvent::none},
        {"fossil carrier lost", true, LineEvent::hang_up},
        {"fossil xoff", true, LineEvent::xoff},
        {"fossil line full", true, LineEvent::full},
    };
    for (const Case& c : cases) {
        for (const Line& l : lines) {
            Outcome one = run(l.fossil, l.event, c.by_char, l.fifo);
            Outcome runs = run(l.fossil, l.event, c.by_run, l.fifo);
            std::string name = std::string(c.name) + ", " + l.name;
            if (l.fossil && l.event == LineEvent::xoff) {
                // The FOSSIL acts on an XOFF between its calls, and a block is
                // one call: the two stop at different points, at most two
                // hand-overs of the line apart (the one in flight and the one
                // gathered meanwhile), and the rest is held. No byte differs.
                const std::string& less = runs.sent.size() < one.sent.size() ? runs.sent : one.sent;
                const std::string& more = runs.sent.size() < one.sent.size() ? one.sent : runs.sent;
                EXPECT_EQ(more.compare(0, less.size(), less), 0) << "case=" << name;
                EXPECT_LE(more.size(), less.size() + 2 * pc::host::Line::flush_at_bytes)
                    << "case=" << name;
            } else {
                EXPECT_EQ(runs.sent, one.sent) << "case=" << name;
            }
            EXPECT_EQ(runs.screen, one.screen) << "case=" << name;
            EXPECT_EQ(runs.row, one.row) << "case=" << name;
            EXPECT_EQ(runs.col, one.col) << "case=" << name;
            EXPECT_EQ(runs.fg, one.fg) << "case=" << name;
            EXPECT_EQ(runs.bg, one.bg) << "case=" << name;
        }
    }
}

// The events above must really come in mid-run: the line then carries less,
// or, after an XOFF that no XON follows, the rest waits for the pause's bound
// of about 119 s (either driver), then goes. The text is long enough that the
// runs, too, look at the line meanwhile.
TEST(OutputRuns, LineEventsCutTheOutput) {
    const std::string text = corpus(100000, false);
    size_t whole = 0;
    for (char c : text) whole += c == '\n' ? 2 : 1;
    auto puts = [&] { door_puts(text.c_str()); };
    EXPECT_EQ(run(false, LineEvent::none, puts).sent.size(), whole);
    for (bool fossil : {false, true}) {
        Outcome held = run(fossil, LineEvent::xoff, puts);
        EXPECT_EQ(held.sent.size(), whole) << "case=fossil " << fossil << " xoff";
        EXPECT_GT(held.took_ms, 100'000) << "case=fossil " << fossil << " xoff";
        EXPECT_LT(run(fossil, LineEvent::none, puts).took_ms, 1000) << "case=fossil " << fossil;
        for (LineEvent e : {LineEvent::hang_up, LineEvent::full}) {
            size_t cut = run(fossil, e, puts).sent.size();
            EXPECT_GT(cut, 0u) << "case=fossil " << fossil << " event " << int(e);
            EXPECT_LT(cut, whole) << "case=fossil " << fossil << " event " << int(e);
        }
    }
}

}  // namespace
