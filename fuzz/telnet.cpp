// Telnet framing on arbitrary peer bytes, in pieces the input chooses. What
// reaches the door must be what a plain reading of the protocol gives: IAC IAC
// is one 0xFF, commands, negotiations and whole subnegotiations are gone, and
// a CR's NUL or LF is folded. Our answers are only three-byte negotiations, at
// most one per request, and, where we offer CHARSET, CHARSET subnegotiations,
// at most one per request or CHARSET message. The same holds through a whole
// line with its input ring. Door bytes sent in NVT mode read back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pc/host/line/line.h"
#include "pc/host/line/telnet.h"
#include "support/scripted_transport.h"

namespace {

using pc::host::cr_step;
using pc::host::CrState;
using pc::host::TelnetFraming;

constexpr uint8_t iac = 0xFF, sb = 0xFA, se = 0xF0, will = 0xFB, dont = 0xFE;
constexpr uint8_t charset = 42;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "telnet fuzz: %s\n", what);
    std::abort();
}

// The caller's data in a peer's stream, and how many negotiations it asked.
struct Reading {
    std::vector<uint8_t> data;
    size_t requests = 0;
    size_t charset_messages = 0;  // whole CHARSET subnegotiations
};

Reading plain_reading(const std::vector<uint8_t>& in) {
    enum class S { data, command, option, sub_option, sub, sub_command };
    S s = S::data;
    bool in_charset = false;
    CrState cr = CrState::text;
    Reading r;
    auto deliver = [&](uint8_t b) {
        auto step = cr_step(cr, b);
        cr = step.next;
        if (step.keep) r.data.push_back(b);
    };
    for (uint8_t b : in) {
        switch (s) {
            case S::data:
                if (b == iac)
                    s = S::command;
                else
                    deliver(b);
                break;
            case S::sub_command:
                if (b == se) {
                    s = S::data;
                    r.charset_messages += in_charset;
                    break;
                }
                if (b == iac) {
                    s = S::sub;
                    break;
                }
                [[fallthrough]];  // a command ends the subnegotiation
            case S::command:
                if (b == iac) {
                    deliver(b);
                    s = S::data;
                } else if (b == sb)
                    s = S::sub_option;
                else if (b >= will && b <= dont) {
                    s = S::option;
                    ++r.requests;
                } else
                    s = S::data;
                break;
            case S::option: s = S::data; break;
            case S::sub_option:
                s = S::sub;
                in_charset = b == charset;
                break;
            case S::sub:
                if (b == iac) s = S::sub_command;
                break;
        }
    }
    return r;
}

// `subs`: how many CHARSET subnegotiations we may send (none unless we offer it).
void check_answers(const std::vector<uint8_t>& wire, size_t requests, size_t subs = 0) {
    size_t negotiations = 0, sent_subs = 0;
    for (size_t i = 0; i < wire.size();) {
        if (i + 3 > wire.size() || wire[i] != iac) fail("an answer is cut short or not a command");
        if (wire[i + 1] >= will && wire[i + 1] <= dont) {
            ++negotiations;
            i += 3;
            continue;
        }
        if (wire[i + 1] != sb || wire[i + 2] != charset) fail("an answer is not a negotiation");
        size_t end = i + 3;
        while (end + 1 < wire.size() && !(wire[end] == iac && wire[end + 1] == se)) ++end;
        if (end + 1 >= wire.size()) fail("a CHARSET answer is not ended");
        ++sent_subs;
        i = end + 2;
    }
    if (negotiations > requests) fail("more answers than requests");
    if (sent_subs > subs) fail("more CHARSET answers than requests and messages");
}

}  // namespace

// Input: a flags byte (bit 0: we started the connection; bit 1: we offer
// CHARSET there; bits 2-7: piece length), then the peer's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool ours = data[0] & 1;
    bool offer_charset = ours && (data[0] & 2);
    size_t piece = 1 + (data[0] >> 2);
    std::vector<uint8_t> peer(data + 1, data + size);

    TelnetFraming t(ours, offer_charset);
    std::vector<uint8_t> opening, got, wire;
    t.open(opening);
    for (size_t at = 0; at < peer.size(); at += piece) {
        size_t n = std::min(piece, peer.size() - at);
        t.up(peer.data() + at, n, got, wire);
    }
    Reading want = plain_reading(peer);
    if (got != want.data) fail("the door's data differs from a plain reading of the stream");
    check_answers(wire, want.requests, offer_charset ? want.requests + want.charset_messages : 0);

    // Through a whole line: the input ring fills, the door takes some, the line
    // reads on; nothing is lost or added on the way.
    auto script = std::make_shared<test::ScriptedWire>();
    script->is_socket = true;
    script->starts_negotiation = ours;
    script->typed.assign(peer.begin(), peer.end());
    pc::host::Line line("FUZZ", test::scripted_transport(script), true);
    if (!line.open()) fail("the scripted line did not open");
    std::vector<uint8_t> read;
    int64_t now = 0;
    size_t take = 1 + piece * 37;
    for (int round = 0; round < 100000; ++round) {
        now += pc::host::Line::read_interval_ns;
        line.pump(now);
        for (size_t i = 0; i < take; ++i) {
            int b = line.read_byte();
            if (b < 0) break;
            read.push_back(uint8_t(b));
        }
        if (script->typed.empty() && line.input_size() == 0) break;
    }
    if (read != want.data) fail("the line's input differs from a plain reading of the stream");
    if (line.input_size() > pc::host::Line::input_bytes) fail("the input ring overran");
    std::vector<uint8_t> line_wire(script->sent.begin(), script->sent.end());
    check_answers(line_wire, want.requests + (ours ? 5 : 0));

    // The same bytes as door output on a fresh NVT connection read back as they were.
    TelnetFraming nvt(false);
    std::vector<uint8_t> sent;
    nvt.down(peer.data(), peer.size(), sent);
    if (plain_reading(sent).data != peer) fail("NVT output does not read back as sent");
    return 0;
}
