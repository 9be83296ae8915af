// The console socket's frames: every frame reads back as written, however
// the stream is split; a stream a door or client could not have written is
// bad for good; decoders keep to the page.
#include "pc/host/console/console_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace wire = pc::console_wire;
using Status = wire::FrameReader::Status;

// What one pass over a stream produced. Entry i of types belongs to entry i of payloads; after a
// bad stream both hold the frames read before it.
struct Read {
    std::vector<wire::FrameType> types;
    std::vector<std::string> payloads;
    bool bad = false;
};

// Feeds the stream in pieces of `piece` bytes.
Read read_all(const std::string& stream, size_t piece) {
    // The piece size must be above zero, or the outer loop never advances. One reader serves all
    // pieces, because a frame may begin in one and end in a later one.
    Read r;
    wire::FrameReader reader;
    for (size_t at = 0; at < stream.size(); at += piece) {
        size_t len = std::min(piece, stream.size() - at);
        const auto* p = reinterpret_cast<const uint8_t*>(stream.data() + at);
        size_t off = 0;
        while (off < len) {
            size_t used = 0;
            // feed may stop before the end of the piece, as it does when a frame is complete; used
            // says how far it got, and the inner loop offers the rest again.
            Status st = reader.feed(p + off, len - off, used);
            off += used;
            if (st == Status::bad) {
                r.bad = true;
                return r;
            }
            if (st == Status::frame) {
                r.types.push_back(reader.frame().type);
                // Payloads are copied into strings because the reader is local and the results are
                // compared after it is gone.
                r.payloads.emplace_back(reinterpret_cast<const char*>(reader.frame().payload),
                                        reader.frame().size);
            }
        }
    }
    return r;
}

pc::TextPage sample_page() {
    pc::TextPage page;
    // The low byte counts up with the index, so neighbouring cells differ and a shifted or
    // misplaced run of cells shows in a comparison.
    for (size_t i = 0; i < page.cells.size(); ++i) page.cells[i] = uint16_t(0x1F00 | (i & 0xFF));
    page.mode = 7;
    page.cursor.row = 24;
    page.cursor.col = 79;
    // This start line hides the cursor; the decoder test checks it through visible().
    page.cursor.start_line = 0x20;
    // Four different bytes, so a mistake in byte order or a lost byte would show.
    page.bells = 0x01020304;
    return page;
}

TEST(ConsoleFrames, EveryFrameReadsBackWhateverTheSplit) {
    pc::TextPage page = sample_page();
    std::string stream;
    wire::put_hello(stream, wire::HelloKind::query);
    wire::put_welcome(stream, 4242);
    wire::put_text(stream, wire::FrameType::refused, "");
    wire::put_cells(stream, page, 0, pc::TextPage::cell_count);
    wire::put_cells(stream, page, 1999, 5);  // cut at the page's end
    wire::put_state(stream, page);
    wire::put_key(stream, 0x2000);
    wire::put_text(stream, wire::FrameType::shell, "Type EXIT");
    wire::put_status(stream, wire::FrameType::shell_done, -1);
    wire::put_node_info(stream, {77, wire::NodeState::in_call, -3, "FOSSIL", "Jo Newcomer"});
    wire::put_status(stream, wire::FrameType::bye, 1);
    const std::vector<wire::FrameType> want = {
        wire::FrameType::hello,     wire::FrameType::welcome, wire::FrameType::refused,
        wire::FrameType::cells,     wire::FrameType::cells,   wire::FrameType::state,
        wire::FrameType::key,       wire::FrameType::shell,   wire::FrameType::shell_done,
        wire::FrameType::node_info, wire::FrameType::bye};
    // The stream read in one piece is the reference: its types are checked against the list, and
    // the split readings are then compared with its payloads.
    Read whole = read_all(stream, stream.size());
    ASSERT_FALSE(whole.bad);
    EXPECT_EQ(whole.types, want);
    // Pieces of 1 spread each three-byte header over three calls. A full page frame takes 3 + 2 +
    // 4000 = 4005 bytes, so even pieces of 4001 cannot hold it whole.
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(4001)}) {
        Read r = read_all(stream, piece);
        EXPECT_FALSE(r.bad) << "case=piece " << piece;
        EXPECT_EQ(r.payloads, whole.payloads) << "case=piece " << piece;
    }
}

TEST(ConsoleFrames, DecodersGiveBackWhatWasPut) {
    pc::TextPage page = sample_page();
    std::string stream;
    wire::put_state(stream, page);
    wire::put_cells(stream, page, 0, pc::TextPage::cell_count);
    wire::put_node_info(stream, {77, wire::NodeState::waiting, -3, "COM2", "Jo Newcomer"});
    wire::put_status(stream, wire::FrameType::bye, -7);
    wire::FrameReader reader;
    pc::TextPage got;
    const auto* p = reinterpret_cast<const uint8_t*>(stream.data());
    size_t off = 0, used = 0;
    // The whole stream is offered, but feed stops after one frame and used gives its length. Each
    // frame is decoded before the next feed, since reader.frame() then stands for the next one.
    ASSERT_EQ(reader.feed(p, stream.size(), used), Status::frame);
    ASSERT_TRUE(wire::read_state(reader.frame(), got));
    off += used;
    ASSERT_EQ(reader.feed(p + off, stream.size() - off, used), Status::frame);
    // State and cells arrive in separate frames and are decoded into the same page, so neither
    // decoder may undo what the other filled in.
    ASSERT_TRUE(wire::read_cells(reader.frame(), got));
    off += used;
    EXPECT_EQ(got.cells, page.cells);
    EXPECT_EQ(got.mode, 7);
    EXPECT_EQ(got.cursor.row, 24);
    EXPECT_EQ(got.cursor.col, 79);
    EXPECT_FALSE(got.cursor.visible());
    EXPECT_EQ(got.bells, 0x01020304u);
    ASSERT_EQ(reader.feed(p + off, stream.size() - off, used), Status::frame);
    wire::NodeInfo info;
    ASSERT_TRUE(wire::read_node_info(reader.frame(), info));
    EXPECT_EQ(info.pid, 77u);
    EXPECT_EQ(info.state, wire::NodeState::waiting);
    // Negative numbers must keep their sign on the way, here and in the status of -7 below.
    EXPECT_EQ(info.minutes_left, -3);
    EXPECT_EQ(info.line, "COM2");
    EXPECT_EQ(info.caller, "Jo Newcomer");
    off += used;
    ASSERT_EQ(reader.feed(p + off, stream.size() - off, used), Status::frame);
    int32_t status = 0;
    ASSERT_TRUE(wire::read_status(reader.frame(), status));
    EXPECT_EQ(status, -7);
}

// A frame by its header and payload bytes.
std::string frame(uint8_t type, const std::string& payload, int size = -1) {
    // The header is the type, then the size with its low byte first: type 4 and size 4006 (0x0FA6)
    // give 04 A6 0F. A size given explicitly may claim more than the payload holds, so a test can
    // send a header alone.
    size_t n = size < 0 ? payload.size() : size_t(size);
    return std::string{char(type), char(n & 0xFF), char(n >> 8)} + payload;
}

TEST(ConsoleFrames, StreamsNoPeerWritesAreBadForGood) {
    struct Case {
        const char* name;
        std::string stream;
    } cases[] = {
        {"type 0", frame(0, "")},
        {"unknown type", frame(0xEE, "xx")},
        {"key of three bytes", frame(6, "abc")},
        {"hello without kind", frame(1, "\x01")},
        {"cells of an odd size", frame(4, std::string(5, '\0'))},
        {"cells past the page", frame(4, "", 4006)},
        {"text too long", frame(3, "", 241)},
        {"size 0xFFFF", frame(7, "", 0xFFFF)},
        {"good then garbage", frame(6, "\x00\x20") + "GET / HTTP/1.0\r\n"},
    };
    // Where only a header is sent, the reader must reject it on the claimed size, without waiting
    // for the payload. A full page of cells needs 2 + 2 * 2000 = 4002 bytes, so 4006 is too many.
    for (const Case& c : cases) {
        wire::FrameReader reader;
        const auto* p = reinterpret_cast<const uint8_t*>(c.stream.data());
        size_t off = 0, used = 0;
        Status st = Status::more;
        while (off < c.stream.size() && st != Status::bad) {
            st = reader.feed(p + off, c.stream.size() - off, used);
            off += used;
        }
        EXPECT_EQ(st, Status::bad) << "case=" << c.name;
        // A well-formed key frame: type 6, size 2, value 0x2000 low byte first. It must still be
        // refused, because a reader that has once said bad does not pick the stream up again.
        const uint8_t good[] = {6, 2, 0, 0, 0x20};
        EXPECT_EQ(reader.feed(good, sizeof good, used), Status::bad) << "case=" << c.name;
    }
}

TEST(ConsoleFrames, DecodersKeepToThePage) {
    struct Case {
        const char* name;
        // The payload starts with the index of the first cell, low byte first: CF 07 is 1999, the
        // last of 2000 cells, and D0 07 is 2000. Each following pair of bytes is one cell, so
        // "abcd" at 1999 would also write cell 2000.
        std::string stream;
        bool cells_ok;
    } cases[] = {
        {"last cell", frame(4, std::string("\xCF\x07", 2) + "ab"), true},
        {"one past the last", frame(4, std::string("\xCF\x07", 2) + "abcd"), false},
        {"first past the end", frame(4, std::string("\xD0\x07", 2) + "ab"), false},
    };
    for (const Case& c : cases) {
        wire::FrameReader reader;
        size_t used = 0;
        // The reader accepts all three frames, as their sizes alone are valid. Only read_cells
        // weighs the start index together with the count, so the page's bound rests on its check.
        ASSERT_EQ(
            reader.feed(reinterpret_cast<const uint8_t*>(c.stream.data()), c.stream.size(), used),
            Status::frame)
            << "case=" << c.name;
        pc::TextPage page;
        EXPECT_EQ(wire::read_cells(reader.frame(), page), c.cells_ok) << "case=" << c.name;
    }
}

}  // namespace
