// The caller's character set: door bytes to UTF-8 with the two screen
// conventions a VT terminal lacks, UTF-8 from the caller back to CP437, split
// anywhere, and a whole line with --charset on a scripted wire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/host/line/charset.h"
#include "pc/host/line/line.h"
#include "support/caller_screen.h"
#include "support/scripted_transport.h"

namespace {

using pc::host::Line;

// One encoder takes all the chunks, so an escape sequence begun in one chunk can end in the next.
std::string encode(const std::vector<std::string>& chunks) {
    pc::host::Utf8Encoder e;
    std::vector<uint8_t> out;
    for (const auto& c : chunks)
        e.encode(reinterpret_cast<const uint8_t*>(c.data()), c.size(), out);
    return std::string(out.begin(), out.end());
}

// `finish` is not called here, so a character still incomplete after the last chunk would leave no
// trace in the result.
std::string decode(const std::vector<std::string>& chunks) {
    pc::host::Utf8Decoder d;
    std::vector<uint8_t> out;
    for (const auto& c : chunks)
        d.decode(reinterpret_cast<const uint8_t*>(c.data()), c.size(), out);
    return std::string(out.begin(), out.end());
}

// Every split of `text` into two pieces gives the same as the whole.
template <typename F>
void expect_split_anywhere(F f, const std::string& text, const std::string& want,
                           const char* name) {
    // Both ends are included, so an empty first or second piece is tried too: four bytes give five
    // splits.
    for (size_t at = 0; at <= text.size(); ++at)
        EXPECT_EQ(f({text.substr(0, at), text.substr(at)}), want)
            << "case=" << name << " split=" << at;
}

TEST(CharsetOut, EveryHighByteIsItsGlyph) {
    // Against the test's own CP437 table.
    for (int b = 0x80; b <= 0xFF; ++b)
        EXPECT_EQ(encode({std::string(1, char(b))}), test::cp437_to_utf8(uint8_t(b)))
            << "case=" << b;
}

// The encoder has to follow escape sequences to know when 2J really is ED 2. A form feed inside a
// sequence passes through and the sequence goes on, so the home is still added after the J. A high
// byte ends the sequence, so the J after it is plain text and adds nothing.
TEST(CharsetOut, Table) {
    const std::string home = "\x1b[H", ed2 = "\x1b[2J";
    struct Case {
        const char* name;
        std::string door;
        std::string wire;
        // clang-format off
    } cases[] = {
        {"ASCII unchanged", "Hello, world~", "Hello, world~"},
        {"controls and DEL unchanged", "\a\b\t\n\r\x0e\x7f", "\a\b\t\n\r\x0e\x7f"},
        {"box and shade", "\xC9\xCD\xBB\xB0", "╔═╗░"},
        {"accented name", "Ren\x82", "René"},
        {"FF clears and homes", "a\x0c" "b", "a" + home + ed2 + "b"},
        {"ED 2 also homes", "\x1b[2J" "x", ed2 + home + "x"},
        {"SGR unchanged", "\x1b[0;1;33;40m\xDB", "\x1b[0;1;33;40m█"},
        {"ED 0 and ED 1 unchanged", "\x1b[J\x1b[0J\x1b[1J", "\x1b[J\x1b[0J\x1b[1J"},
        {"ED 12 is not ED 2", "\x1b[12J", "\x1b[12J"},
        {"EL 2 is not ED 2", "\x1b[2K", "\x1b[2K"},
        {"ED with a private marker", "\x1b[?2J", "\x1b[?2J"},
        {"cursor position unchanged", "\x1b[7;31H", "\x1b[7;31H"},
        {"FF inside a sequence is the terminal's", "\x1b[\x0c" "2J", "\x1b[\x0c" "2J" + home},
        {"high byte breaks a sequence", "\x1b[2\xB0J", "\x1b[2░J"},
        {"ESC restarts a sequence", "\x1b[1\x1b[2J", "\x1b[1" + ed2 + home},
        {"two-byte escape", "\x1b" "7\x1b" "8", "\x1b" "7\x1b" "8"},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(encode({c.door}), c.wire) << "case=" << c.name;
        expect_split_anywhere(encode, c.door, c.wire, c.name);
    }
}

// Input with no CP437 equivalent becomes '?', one for each broken or unmappable character rather
// than one for each byte: E0 80 AF gives a single '?'. C0 and C1 can never be leads, so each of
// them and each continuation after them counts alone. A lead that cuts a character short starts a
// new one, so E2 96 C3 A9 gives '?' and then 82h. U+263A also becomes '?', since its CP437 byte is
// the control 01h.
TEST(CharsetIn, Table) {
    struct Case {
        const char* name;
        std::string caller;
        std::string door;
        // clang-format off
    } cases[] = {
        {"ASCII and controls unchanged", "abc\r\x1b[A\x7f", "abc\r\x1b[A\x7f"},
        {"accented letter", "Ren\xC3\xA9", "Ren\x82"},
        {"three-byte glyph", "\xE2\x96\x91", "\xB0"},
        {"no-break space", "\xC2\xA0", "\xFF"},
        {"no CP437 byte", "\xE2\x82\xAC", "?"},
        {"a control's glyph stays text", "\xE2\x98\xBA", "?"},
        {"four bytes", "\xF0\x9F\x98\x80" "a", "?a"},
        {"stray continuation", "\x80" "a", "?a"},
        {"cut short by ASCII", "\xC3" "a", "?a"},
        {"cut short by a lead", "\xE2\x96\xC3\xA9", "?\x82"},
        {"C0 and C1 leads", "\xC0\xAF\xC1\xBF", "????"},
        {"overlong three bytes", "\xE0\x80\xAF", "?"},
        {"surrogate", "\xED\xA0\x80", "?"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "?"},
        {"F5 and FF", "\xF5\xFF", "??"},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(decode({c.caller}), c.door) << "case=" << c.name;
        expect_split_anywhere(decode, c.caller, c.door, c.name);
    }
}

// Together with the encoder's test over the same table, this shows the two directions to be
// inverses for 80h to FFh.
TEST(CharsetIn, EveryGlyphComesBackAsItsByte) {
    for (int b = 0x80; b <= 0xFF; ++b)
        EXPECT_EQ(decode({test::cp437_to_utf8(uint8_t(b))}), std::string(1, char(b)))
            << "case=" << b;
}

TEST(CharsetIn, UnfinishedCharacterIsFinishedAsQuestionMark) {
    pc::host::Utf8Decoder d;
    std::vector<uint8_t> out;
    const uint8_t lead[] = {0xE2, 0x96};
    // E2 96 are two bytes of a three-byte character, so the decoder must hold them without output.
    d.decode(lead, 2, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(d.finish(out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "?");
    // The return value tells whether something was pending. The first call cleared it, so a second
    // adds no other '?', and the decoder then takes new input normally.
    EXPECT_FALSE(d.finish(out));
    const uint8_t a[] = {'a'};
    d.decode(a, 1, out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "?a");
}

// A line on a scripted wire, opened with the chosen character set.
struct CharsetLine {
    // Kept here as well as given to the transport, so a test can read what was `sent` and set what
    // is `typed` while the line is running.
    std::shared_ptr<test::ScriptedWire> wire = std::make_shared<test::ScriptedWire>();
    std::unique_ptr<Line> line;
    int64_t now_ns = 0;
    // The wire's flags are set before the line is built on it, and the character set before the
    // test calls `open`, which may already start negotiating.
    CharsetLine(pc::Charset charset, bool socket = false, bool ours = true) {
        wire->is_socket = socket;
        wire->starts_negotiation = ours;
        line = std::make_unique<Line>("COM1", test::scripted_transport(wire), true);
        line->set_charset(charset);
    }
    void send(const std::string& door) {
        line->write(reinterpret_cast<const uint8_t*>(door.data()), door.size());
        line->flush();
    }
    // The clock moves before the pump and never goes back, so successive waits add up.
    void pump(int64_t after_ns = Line::read_interval_ns) {
        now_ns += after_ns;
        line->pump(now_ns);
    }
    std::string read() {
        std::string got;
        // A negative value means nothing is left; a zero byte is still data.
        for (int b; (b = line->read_byte()) >= 0;) got += char(b);
        return got;
    }
};

TEST(CharsetLine, Utf8BothWaysCp437Unchanged) {
    struct Case {
        // In CP437 mode even the form feed goes out as it is; the clear and home belong to UTF-8
        // mode only.
        pc::Charset charset;
        std::string door, wire, typed, read;
        // clang-format off
    } cases[] = {
        {pc::Charset::cp437, "\xC9\xCD\x0c", "\xC9\xCD\x0c", "Ren\x82", "Ren\x82"},
        {pc::Charset::utf8, "\xC9\xCD\x0c", "╔═\x1b[H\x1b[2J", "Ren\xC3\xA9", "Ren\x82"},
    };
    // clang-format on
    for (const auto& c : cases) {
        CharsetLine l(c.charset);
        ASSERT_TRUE(l.line->open());
        l.send(c.door);
        EXPECT_EQ(l.wire->sent, c.wire) << "case=" << int(c.charset);
        l.wire->typed = c.typed;
        l.pump();
        EXPECT_EQ(l.read(), c.read) << "case=" << int(c.charset);
    }
}

TEST(CharsetLine, CharacterSplitAcrossReadsAndOneLeftUnfinished) {
    CharsetLine l(pc::Charset::utf8);
    ASSERT_TRUE(l.line->open());
    l.wire->typed = "\xC3";
    l.pump();
    EXPECT_EQ(l.read(), "");
    // A9 completes the C3 held from the last read, giving 82h, while E2 starts another character
    // that never gets its remaining bytes.
    l.wire->typed = "\xA9\xE2";
    l.pump();
    EXPECT_EQ(l.read(), "\x82");
    // One nanosecond short of the limit, so the pending E2 must still be held.
    l.pump(Line::partial_wait_ns - 1);
    EXPECT_EQ(l.read(), "") << "the rest may still come";
    l.pump(Line::partial_wait_ns);
    EXPECT_EQ(l.read(), "?") << "the caller's key is not held forever";
}

// Telnet commands for option 2Ah, CHARSET: FFh introduces each one, followed by WILL, DO or DONT.
const std::string will_charset = "\xFF\xFB\x2A", do_charset = "\xFF\xFD\x2A",
                  dont_charset = "\xFF\xFE\x2A";
// Wraps a payload as a CHARSET subnegotiation. Its first byte is the kind of message: 01h a
// request, 02h accepted, 03h rejected.
std::string charset_sub(const std::string& payload) {
    return "\xFF\xFA\x2A" + payload + "\xFF\xF0";
}

TEST(CharsetLine, AutoFollowsTheCallersAnswer) {
    // In the last case the caller sends the request. Its list begins with the separator, here a
    // space, and the reply must repeat the chosen name in the caller's spelling, "utf-8".
    struct Case {
        const char* name;
        std::string answer;
        std::string wire;   // the door's "\xB0" as it reaches the caller
        std::string reply;  // what we said after our request
        // clang-format off
    } cases[] = {
        {"accepts UTF-8", do_charset + charset_sub("\x02UTF-8"), "░", ""},
        {"accepts IBM437", do_charset + charset_sub("\x02IBM437"), "\xB0", ""},
        {"rejects", do_charset + charset_sub("\x03"), "\xB0", ""},
        {"refuses the option", dont_charset, "\xB0", ""},
        {"asks itself", "\xFF\xFB\x2A" + charset_sub("\x01 ISO-8859-1 utf-8"), "░",
         charset_sub("\x02utf-8")},
    };
    // clang-format on
    for (const auto& c : cases) {
        CharsetLine l(pc::Charset::automatic, true);
        ASSERT_TRUE(l.line->open());
        EXPECT_NE(l.wire->sent.find(will_charset), std::string::npos) << "case=" << c.name;
        // Sent before any answer has come, so the byte must be held and then encoded by the
        // outcome.
        l.send("\xB0");
        l.wire->typed = c.answer;
        size_t before = l.wire->sent.size();
        l.pump();
        std::string after = l.wire->sent.substr(before);
        // Only the end is compared, because telnet replies may go out ahead of the released door
        // byte.
        EXPECT_TRUE(after.size() >= c.wire.size() &&
                    after.compare(after.size() - c.wire.size(), c.wire.size(), c.wire) == 0)
            << "case=" << c.name << " sent=" << after;
        if (!c.reply.empty()) {
            EXPECT_NE(after.find(c.reply), std::string::npos) << "case=" << c.name;
        }
        EXPECT_EQ(l.line->utf8(), c.wire != "\xB0") << "case=" << c.name;
    }
}

TEST(CharsetLine, AutoAsksForUtf8WhenTheCallerAgrees) {
    CharsetLine l(pc::Charset::automatic, true);
    ASSERT_TRUE(l.line->open());
    l.wire->typed = do_charset;
    l.pump();
    // The request names its separator, ';', and lists UTF-8 ahead of IBM437.
    EXPECT_NE(l.wire->sent.find(charset_sub("\x01;UTF-8;IBM437")), std::string::npos);
}

TEST(CharsetLine, AutoOutputWaitsForAnAnswerOnlySoLong) {
    CharsetLine l(pc::Charset::automatic, true);
    ASSERT_TRUE(l.line->open());
    size_t opening = l.wire->sent.size();
    l.send("\xB0");
    // This pump moves the clock by one read interval only, and nothing at all may go out, not even
    // the byte as CP437.
    l.pump();
    EXPECT_EQ(l.wire->sent.size(), opening) << "held for the answer";
    // The wait is now over, so the held byte is released as CP437 and the line does not report
    // UTF-8.
    l.pump(Line::charset_wait_ns);
    EXPECT_EQ(l.wire->sent.substr(opening), "\xB0") << "no answer: CP437";
    EXPECT_FALSE(l.line->utf8());
}

TEST(CharsetLine, AutoStartsNothingOnAHandedOverSocket) {
    CharsetLine l(pc::Charset::automatic, true, false);
    ASSERT_TRUE(l.line->open());
    l.send("\xB0");
    // The whole of `sent` is compared: no offer went out on opening, and with no answer to wait
    // for the byte leaves at once.
    EXPECT_EQ(l.wire->sent, "\xB0");
    l.wire->typed = will_charset;
    l.pump();
    EXPECT_EQ(l.wire->sent, "\xB0\xFF\xFE\x2A") << "the peer's offer is refused";
}

}  // namespace
