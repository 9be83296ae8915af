/*
 * Drives telnet framing with bytes in and bytes out, without a socket or a line. What the caller
 * sends goes through up(), which appends the door's data to one buffer and our answers to another;
 * what the door writes goes through down(), and open() makes our opening offers. A framer
 * remembers half-read commands and what was agreed between calls, so each table row gets its own,
 * and a row that needs binary output has to negotiate it through up() first. The answer to a
 * CHARSET message is also checked by itself, on bare payloads.
 */
#include <gtest/gtest.h>

#include <libtelnet.h>

#include "pc/host/line/telnet.h"

namespace {

using pc::host::TelnetFraming;

// A literal with its NULs kept.
template <size_t N>
std::string lit(const char (&s)[N]) {
    // N counts the literal's closing NUL, so N - 1 drops only that one: "x\r\0y" gives 4 bytes,
    // where the plain string constructor would stop after 2.
    return std::string(s, N - 1);
}

std::string bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Bytes from the caller's side, possibly split, to what the door reads and what we answer.
TEST(Telnet, ReceiveTable) {
    // Each chunk is one up() call. Literals are broken as in "\xFF" "b" because a hex escape takes
    // in every hex digit after it, and b is one.
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string data;
        std::string answer;
        // clang-format off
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
        {"NUL not after a CR kept", {lit("a\0b")}, lit("a\0b"), ""},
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
    // clang-format on
    for (const auto& c : cases) {
        // open() is not called, so whatever lands in wire is an answer to the peer.
        TelnetFraming t(false);
        std::vector<uint8_t> data, wire;
        // Both buffers run on across the chunks: "a FF" then "FF b" must add up to a, one FF, b,
        // which works only if the framer remembers the first FF.
        for (const auto& chunk : c.chunks)
            t.up(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), data, wire);
        EXPECT_EQ(bytes(data), c.data) << "case=" << c.name;
        EXPECT_EQ(bytes(wire), c.answer) << "case=" << c.name;
    }
}

// A subnegotiation longer than libtelnet's buffer spilled its tail into the data.
TEST(Telnet, LongSubnegotiationStaysOutOfTheData) {
    std::string peer = "\xFF\xFA\x18" + std::string(40000, 'x') +
                       "\xFF\xF0"
                       "ab";
    TelnetFraming t(false);
    std::vector<uint8_t> data, wire;
    // The 40007 bytes take 40 calls, the last of 71 bytes: 67 x's, IAC SE and "ab". The framer has
    // to stay inside the subnegotiation over all 39 boundaries.
    for (size_t at = 0; at < peer.size(); at += 1024) {
        std::string chunk = peer.substr(at, 1024);
        t.up(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), data, wire);
    }
    EXPECT_EQ(bytes(data), "ab");
    EXPECT_TRUE(wire.empty());
}

// With CHARSET offered, its subnegotiation alone is read (bounded); the rest stay dropped.
TEST(Telnet, CharsetSubnegotiationIsReadOthersDropped) {
    // IAC SB, option 0x2A (CHARSET), 0x02 (ACCEPTED), the name, IAC SE.
    const std::string accepted = "\xFF\xFA\x2A\x02UTF-8\xFF\xF0";
    struct Case {
        const char* name;
        bool offered;
        std::vector<std::string> chunks;
        std::string data;
        pc::host::CharsetOutcome outcome;
        // clang-format off
    } cases[] = {
        {"accepted", true, {"a" + accepted + "b"}, "ab", pc::host::CharsetOutcome::utf8},
        {"accepted split", true, {"a\xFF\xFA", "\x2A\x02UT", "F-8\xFF", "\xF0" "b"}, "ab",
         pc::host::CharsetOutcome::utf8},
        {"not offered: dropped unread", false, {"a" + accepted + "b"}, "ab",
         pc::host::CharsetOutcome::not_negotiated},
        {"other option still dropped", true, {"a\xFF\xFA\x18\x02UTF-8\xFF\xF0" "b"}, "ab",
         pc::host::CharsetOutcome::pending},
        {"too long: dropped whole", true,
         {"\xFF\xFA\x2A\x02" + std::string(200, 'x') + "UTF-8\xFF\xF0" "a"}, "a",
         pc::host::CharsetOutcome::pending},
        {"cut short by a command", true, {"\xFF\xFA\x2A\x02UTF-8\xFF\xF1" "a"}, "a",
         pc::host::CharsetOutcome::pending},
        {"IAC IAC inside", true, {"\xFF\xFA\x2A\x02\xFF\xFF\xFF\xF0" "a"}, "a",
         pc::host::CharsetOutcome::cp437},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The second argument alone decides whether CHARSET is listened to. With it, the outcome
        // stays pending until a whole message has been read; without it, even a well-formed
        // acceptance leaves not_negotiated.
        TelnetFraming t(true, c.offered);
        std::vector<uint8_t> data, wire;
        for (const auto& chunk : c.chunks)
            t.up(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), data, wire);
        EXPECT_EQ(bytes(data), c.data) << "case=" << c.name;
        // In the "IAC IAC inside" row the doubled FF is undone first, so the accepted name is the
        // single byte FF. That is not UTF-8, and the outcome falls to cp437.
        EXPECT_EQ(t.charset(), c.outcome) << "case=" << c.name;
    }
}

// A peer's REQUEST longer than we read is refused, so it does not wait for
// an answer; a too-long answer of another kind is dropped without one.
TEST(Telnet, ATooLongCharsetRequestIsRejected) {
    const std::string rejected = "\xFF\xFA\x2A\x03\xFF\xF0";
    // 0x01 is a REQUEST, which leaves the peer waiting; 0x02 is an ACCEPTED, which does not.
    for (uint8_t kind : {uint8_t(0x01), uint8_t(0x02)}) {
        TelnetFraming t(true, true);
        std::vector<uint8_t> data, wire;
        // The payload after the option byte is 308 bytes. UTF-8 stands at its very end, so a
        // request is refused for its length even though it names a set we speak.
        std::string sub = "\xFF\xFA\x2A" + std::string(1, char(kind)) + ";" +
                          std::string(300, 'x') + ";UTF-8\xFF\xF0";
        t.up(reinterpret_cast<const uint8_t*>(sub.data()), sub.size(), data, wire);
        bool answered = bytes(wire).find(rejected) != std::string::npos;
        EXPECT_EQ(answered, kind == 0x01) << "case=kind " << int(kind) << " " << bytes(wire);
    }
}

// A peer's CHARSET message to what we learn and answer.
TEST(Telnet, CharsetReplyTable) {
    using pc::host::CharsetOutcome;
    // Payloads and answers come without IAC SB 0x2A and IAC SE. In a request the byte after 0x01
    // is the separator, the peer's order decides, and the answer repeats the peer's own spelling:
    // ",KOI8-R,utf8" gives 0x02 and "utf8".
    struct Case {
        const char* name;
        std::string payload;
        CharsetOutcome outcome;
        std::string answer;
        // clang-format off
    } cases[] = {
        {"request, UTF-8 first", "\x01;UTF-8;IBM437", CharsetOutcome::utf8, "\x02UTF-8"},
        {"request, CP437 first", "\x01 cp437 utf-8", CharsetOutcome::cp437, "\x02" "cp437"},
        {"request, unknown ones skipped", "\x01,KOI8-R,utf8", CharsetOutcome::utf8, "\x02utf8"},
        {"request, none we speak", "\x01;ISO-8859-1", CharsetOutcome::cp437, "\x03"},
        {"request with a table offer", "\x01[TTABLE]\x01;UTF-8", CharsetOutcome::utf8, "\x02UTF-8"},
        {"empty request", "\x01", CharsetOutcome::cp437, "\x03"},
        {"accepted UTF-8", "\x02Utf-8", CharsetOutcome::utf8, ""},
        {"accepted IBM437", "\x02IBM437", CharsetOutcome::cp437, ""},
        {"rejected", "\x03", CharsetOutcome::cp437, ""},
        {"a table", "\x04\x01xyz", CharsetOutcome::cp437, "\x05"},
        {"unknown message", "\x09", CharsetOutcome::pending, ""},
        {"empty", "", CharsetOutcome::pending, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto r = pc::host::charset_reply(reinterpret_cast<const uint8_t*>(c.payload.data()),
                                         c.payload.size());
        EXPECT_EQ(r.outcome, c.outcome) << "case=" << c.name;
        EXPECT_EQ(bytes(r.answer), c.answer) << "case=" << c.name;
    }
}

TEST(Telnet, OurConnectionsOfferOptionsInheritedOnesDoNot) {
    std::vector<uint8_t> wire;
    TelnetFraming inherited(false);
    inherited.open(wire);
    EXPECT_TRUE(wire.empty());
    TelnetFraming ours(true);
    ours.open(wire);
    // WILL and DO BINARY, WILL ECHO, WILL and DO SUPPRESS-GO-AHEAD. CHARSET is not among them when
    // the second argument is left out.
    EXPECT_EQ(bytes(wire), lit("\xFF\xFB\x00\xFF\xFD\x00\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03"));
}

TEST(Telnet, SendTable) {
    struct Case {
        const char* name;
        bool binary;
        std::string door;
        std::string wire;
        // clang-format off
    } cases[] = {
        {"FF doubled", true, "a\xFF" "b", "a\xFF\xFF" "b"},
        {"binary CR alone", true, "\n\r", "\n\r"},
        {"NVT CR NUL", false, "\n\rx", lit("\n\r\0x")},
        {"NVT FF doubled", false, "\xFF", "\xFF\xFF"},
        {"CP437 art", true, "\xDB\xB2\xB1\xB0", "\xDB\xB2\xB1\xB0"},
    };
    // clang-format on
    for (const auto& c : cases) {
        TelnetFraming t(true);
        std::vector<uint8_t> wire;
        // Output turns binary only once the peer sends DO BINARY. Our WILL BINARY reply is cleared
        // away, so that wire holds nothing but the door's bytes.
        if (c.binary) {
            std::vector<uint8_t> data;
            const uint8_t do_binary[] = {0xFF, 0xFD, 0x00};
            t.up(do_binary, 3, data, wire);
            wire.clear();
        }
        // The mode decides how a CR is framed: alone in binary, followed by NUL otherwise, so
        // "\n\rx" grows from 3 bytes to 4. FF is doubled in both.
        ASSERT_EQ(t.binary_out(), c.binary) << "case=" << c.name;
        t.down(reinterpret_cast<const uint8_t*>(c.door.data()), c.door.size(), wire);
        EXPECT_EQ(bytes(wire), c.wire) << "case=" << c.name;
    }
}

}  // namespace
