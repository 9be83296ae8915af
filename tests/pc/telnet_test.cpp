/*
 * Drives TelnetFraming in both directions and compares exact bytes. receive appends the caller's
 * text to one vector and the replies owed to the caller to another, so a table row checks both;
 * send takes the door's bytes the other way and escapes them. The object carries state between
 * calls, which the split rows exercise: a command or CR cut in two must come out as if it had
 * arrived whole. The last test holds cr_step to the CR rule on its own.
 */
#include <gtest/gtest.h>

#include <libtelnet.h>

#include "pc/host/telnet.h"

namespace {

using pc::host::TelnetFraming;

// A literal with its NULs kept.
template <size_t N>
std::string lit(const char (&s)[N]) {
    // N counts the literal's closing NUL, hence N - 1. The length is passed because a string built
    // from the pointer alone would stop at the first NUL, and option 0 is one.
    return std::string(s, N - 1);
}

std::string bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Bytes from the caller's side, possibly split, to what the door reads and what we answer.
TEST(Telnet, ReceiveTable) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string data;
        std::string answer;
    } cases[] = {
        {"plain", {"abc"}, "abc", ""},
        {"doubled IAC is one FF", {"a\xFF\xFF" "b"}, "a\xFF" "b", ""},
        {"IAC split", {"a\xFF", "\xFF" "b"}, "a\xFF" "b", ""},
        {"CR NUL", {lit("x\r\0y")}, "x\ry", ""},
        {"CR LF", {"x\r\ny"}, "x\ry", ""},
        {"CR split from NUL", {"x\r", lit("\0y")}, "x\ry", ""},
        {"lone CR", {"x\ry"}, "x\ry", ""},
        {"CR CR LF", {"\r\r\n"}, "\r\r", ""},
        {"LF alone", {"a\nb"}, "a\nb", ""},
        {"DO binary accepted", {lit("\xFF\xFD\x00")}, "", lit("\xFF\xFB\x00")},
        {"DO echo accepted", {"\xFF\xFD\x01"}, "", "\xFF\xFB\x01"},
        {"DO unknown refused", {"\xFF\xFD\x18"}, "", "\xFF\xFC\x18"},
        {"WILL echo refused", {"\xFF\xFB\x01"}, "", "\xFF\xFE\x01"},
        {"NOP dropped", {"a\xFF\xF1" "b"}, "ab", ""},
        {"subnegotiation dropped", {"a\xFF\xFA\x18\x01\xFF\xF0" "b"}, "ab", ""},
        // Found by fuzzing: an unasked COMPRESS2 marker turned the rest into a zlib stream.
        {"COMPRESS2 marker dropped", {"\xFF\xFA\x56\xFF\xF0" "abc"}, "abc", ""},
        {"subnegotiation split", {"a\xFF", "\xFA", "\x56\xFF", "\xF0" "b"}, "ab", ""},
        {"subnegotiation of option FF", {"\xFF\xFA\xFF\xFF\xFF\xFF\xF0" "a"}, "a", ""},
        {"command ends a subnegotiation", {"\xFF\xFA\x18\x01\xFF\xF1" "a"}, "a", ""},
        {"negotiation ends a subnegotiation", {"\xFF\xFA\x18\xFF\xFD\x01" "a"}, "a", "\xFF\xFB\x01"},
    };
    for (const auto& c : cases) {
        // A new object per row, so a CR or half a command left at the end of one row cannot change
        // the next.
        TelnetFraming t(false);
        std::vector<uint8_t> data, wire;
        // Both vectors live across the chunks: the expected columns hold the sum of all calls, not
        // the result of the last.
        for (const auto& chunk : c.chunks)
            t.receive(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), data, wire);
        EXPECT_EQ(bytes(data), c.data) << "case=" << c.name;
        EXPECT_EQ(bytes(wire), c.answer) << "case=" << c.name;
    }
}

// A subnegotiation longer than libtelnet's buffer spilled its tail into the data.
TEST(Telnet, LongSubnegotiationStaysOutOfTheData) {
    // 3 + 40000 + 2 + 2 = 40007 bytes, so 39 pieces of 1024 and a last one of 71: 67 more x, the
    // end mark FF F0, then "ab".
    std::string peer = "\xFF\xFA\x18" + std::string(40000, 'x') + "\xFF\xF0" "ab";
    TelnetFraming t(false);
    std::vector<uint8_t> data, wire;
    for (size_t at = 0; at < peer.size(); at += 1024) {
        std::string chunk = peer.substr(at, 1024);
        t.receive(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), data, wire);
    }
    EXPECT_EQ(bytes(data), "ab");
    EXPECT_TRUE(wire.empty());
}

TEST(Telnet, OurConnectionsOfferOptionsInheritedOnesDoNot) {
    std::vector<uint8_t> wire;
    TelnetFraming inherited(false);
    inherited.start(wire);
    EXPECT_TRUE(wire.empty());
    TelnetFraming ours(true);
    ours.start(wire);
    // WILL 0, DO 0, WILL 1, WILL 3, DO 3: binary both ways, echo from our side, suppress-go-ahead
    // both ways. The order is part of what is checked.
    EXPECT_EQ(bytes(wire), lit("\xFF\xFB\x00\xFF\xFD\x00\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03"));
}

TEST(Telnet, SendTable) {
    struct Case {
        const char* name;
        bool binary;
        std::string door;
        std::string wire;
    } cases[] = {
        {"FF doubled", true, "a\xFF" "b", "a\xFF\xFF" "b"},
        {"binary CR alone", true, "\n\r", "\n\r"},
        {"NVT CR NUL", false, "\n\rx", lit("\n\r\0x")},
        {"NVT FF doubled", false, "\xFF", "\xFF\xFF"},
        {"CP437 art", true, "\xDB\xB2\xB1\xB0", "\xDB\xB2\xB1\xB0"},
    };
    for (const auto& c : cases) {
        TelnetFraming t(true);
        std::vector<uint8_t> wire;
        // Binary output starts off even for a connection of ours; the caller's DO 0 turns it on.
        // The row's flag thus picks whether a CR goes out bare or followed by NUL.
        if (c.binary) {
            std::vector<uint8_t> data;
            const uint8_t do_binary[] = {0xFF, 0xFD, 0x00};
            t.receive(do_binary, 3, data, wire);
            // Drops whatever the negotiation put on the wire, so that only the output of send is
            // compared below.
            wire.clear();
        }
        // An ASSERT, since the expected bytes mean nothing in the wrong mode; a failure ends the
        // whole table, not just this row.
        ASSERT_EQ(t.binary_out(), c.binary) << "case=" << c.name;
        t.send(reinterpret_cast<const uint8_t*>(c.door.data()), c.door.size(), wire);
        EXPECT_EQ(bytes(wire), c.wire) << "case=" << c.name;
    }
}

// One NUL or LF after a CR is dropped and the state falls back to text, so a second NUL would be
// kept. A CR after a CR is kept and stays in after_cr, which is why CR CR LF reads as two CRs.
TEST(Telnet, CrRuleIsATransitionFunction) {
    using pc::host::CrState;
    using pc::host::cr_step;
    struct Case {
        CrState from;
        uint8_t byte;
        CrState to;
        bool keep;
    } cases[] = {{CrState::text, 'a', CrState::text, true},
                 {CrState::text, '\r', CrState::after_cr, true},
                 {CrState::after_cr, '\0', CrState::text, false},
                 {CrState::after_cr, '\n', CrState::text, false},
                 {CrState::after_cr, '\r', CrState::after_cr, true},
                 {CrState::after_cr, 'a', CrState::text, true},
                 {CrState::text, '\0', CrState::text, true}};
    for (auto c : cases) {
        auto s = cr_step(c.from, c.byte);
        EXPECT_EQ(s.next, c.to) << "case=" << int(c.from) << "/" << int(c.byte);
        EXPECT_EQ(s.keep, c.keep) << "case=" << int(c.from) << "/" << int(c.byte);
    }
}

}  // namespace
