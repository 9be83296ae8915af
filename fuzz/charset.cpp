// The caller's character set on arbitrary bytes, in pieces the input chooses.
// Caller to door: any split reads the same as the whole, never more bytes
// than came, and what the door reads survives a trip out and back. Door to
// caller: any split writes the same, valid UTF-8 that reads back as the
// door's bytes once the added homes and clears are taken out. Through a
// whole line: the door reads what the decoder reads, nothing waits for ever.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pc/host/line/charset.h"
#include "pc/host/line/line.h"
#include "support/scripted_transport.h"

namespace {

using pc::host::Utf8Decoder;
using pc::host::Utf8Encoder;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "charset fuzz: %s\n", what);
    std::abort();
}

std::vector<uint8_t> decode(const std::vector<uint8_t>& in, size_t piece) {
    Utf8Decoder d;
    std::vector<uint8_t> out;
    for (size_t at = 0; at < in.size(); at += piece)
        d.decode(in.data() + at, std::min(piece, in.size() - at), out);
    d.finish(out);
    return out;
}

std::vector<uint8_t> encode(const std::vector<uint8_t>& in, size_t piece) {
    Utf8Encoder e;
    std::vector<uint8_t> out;
    for (size_t at = 0; at < in.size(); at += piece)
        e.encode(in.data() + at, std::min(piece, in.size() - at), out);
    return out;
}

// What a screen makes of the bytes, short of the two conventions the encoder
// adds: every CUP home, FF and ED 2 taken out.
std::vector<uint8_t> normal(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == 0x0C) continue;
        if (in[i] == 0x1B && i + 2 < in.size() && in[i + 1] == '[' && in[i + 2] == 'H') {
            i += 2;
            continue;
        }
        if (in[i] == 0x1B && i + 3 < in.size() && in[i + 1] == '[' && in[i + 2] == '2' &&
            in[i + 3] == 'J') {
            i += 3;
            continue;
        }
        out.push_back(in[i]);
    }
    return out;
}

}  // namespace

// Input: a piece length byte, then the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t piece = 1 + data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);

    // Caller to door.
    std::vector<uint8_t> read = decode(bytes, bytes.size() + 1);
    if (decode(bytes, piece) != read) fail("a split changed what the door reads");
    if (read.size() > bytes.size()) fail("the door reads more bytes than the caller sent");
    if (normal(decode(encode(read, piece), piece)) != normal(read))
        fail("what the door read does not survive a trip out and back");

    // Door to caller: valid UTF-8, so reading it back gives no '?' of its own.
    std::vector<uint8_t> wire = encode(bytes, bytes.size() + 1);
    if (encode(bytes, piece) != wire) fail("a split changed what the caller gets");
    if (normal(decode(wire, piece)) != normal(bytes))
        fail("the caller's terminal does not get the door's bytes");

    // Through a whole line: typed in pieces, read as the decoder reads it.
    auto script = std::make_shared<test::ScriptedWire>();
    pc::host::Line line("FUZZ", test::scripted_transport(script), false);
    line.set_charset(pc::Charset::utf8);
    if (!line.open()) fail("the scripted line did not open");
    std::vector<uint8_t> got;
    int64_t now = 0;
    size_t at = 0;
    for (int round = 0; round < 100000; ++round) {
        if (at < bytes.size()) {
            size_t n = std::min(piece, bytes.size() - at);
            script->typed.append(reinterpret_cast<const char*>(bytes.data() + at), n);
            at += n;
        }
        now += pc::host::Line::partial_wait_ns;
        line.pump(now);
        for (int b; (b = line.read_byte()) >= 0;) got.push_back(uint8_t(b));
        if (at == bytes.size() && script->typed.empty() && got.size() >= read.size()) break;
    }
    if (got != read) fail("the line reads other bytes than the decoder, or holds some for ever");
    return 0;
}
