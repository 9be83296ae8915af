// The console socket's frame reader on arbitrary peer bytes, in pieces the
// input chooses: the frames read in pieces are the frames read whole, each
// one's size is one its type allows, the frames written again are the bytes
// read up to the first bad one, and no decoder reaches past the page.
#include "pc/host/console/console_frames.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace wire = pc::console_wire;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "console frames fuzz: %s\n", what);
    std::abort();
}

struct Reading {
    std::string frames;  // every frame written again
    size_t good_bytes = 0;
    bool bad = false;
};

// Reads data in pieces whose sizes come from `cuts` (1-based, cycling).
Reading read_in_pieces(const uint8_t* data, size_t size, const std::vector<uint8_t>& cuts) {
    Reading r;
    wire::FrameReader reader;
    pc::TextPage page;
    size_t at = 0, cut = 0;
    while (at < size && !r.bad) {
        size_t piece = cuts.empty() ? size - at : size_t(cuts[cut++ % cuts.size()]) + 1;
        if (piece > size - at) piece = size - at;
        size_t off = 0;
        while (off < piece) {
            size_t used = 0;
            auto st = reader.feed(data + at + off, piece - off, used);
            if (used > piece - off) fail("used more than it was given");
            off += used;
            if (st == wire::FrameReader::Status::bad) {
                r.bad = true;
                break;
            }
            if (st != wire::FrameReader::Status::frame) {
                if (off != piece) fail("stopped short without a frame");
                continue;
            }
            const wire::Frame& f = reader.frame();
            if (!wire::size_allowed(uint8_t(f.type), f.size))
                fail("a frame of a size its type does not allow");
            wire::put_frame(r.frames, f.type, f.payload, f.size);
            r.good_bytes = at + off;
            // Decoders on whatever came: bounds are theirs to keep.
            uint8_t version = 0;
            wire::HelloKind kind{};
            uint32_t pid = 0;
            uint16_t key = 0;
            int32_t status = 0;
            wire::NodeInfo info;
            wire::read_hello(f, version, kind);
            wire::read_welcome(f, pid);
            wire::read_cells(f, page);
            wire::read_state(f, page);
            wire::read_key(f, key);
            wire::read_status(f, status);
            wire::read_node_info(f, info);
            (void)wire::read_text(f);
        }
        at += piece;
    }
    if (r.bad != reader.bad()) fail("bad() disagrees with feed");
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte says how many piece sizes follow; the rest is the stream.
    if (size == 0) return 0;
    size_t n_cuts = data[0] % 16;
    if (size < 1 + n_cuts) return 0;
    std::vector<uint8_t> cuts(data + 1, data + 1 + n_cuts);
    const uint8_t* stream = data + 1 + n_cuts;
    size_t stream_size = size - 1 - n_cuts;

    Reading whole = read_in_pieces(stream, stream_size, {});
    Reading pieces = read_in_pieces(stream, stream_size, cuts);
    if (whole.frames != pieces.frames || whole.bad != pieces.bad)
        fail("pieces read otherwise than the whole");
    if (whole.frames != std::string(reinterpret_cast<const char*>(stream), whole.good_bytes))
        fail("frames written again differ from the bytes read");
    return 0;
}
