#pragma once
// The caller's character set on a line. The program speaks CP437; a caller on a
// UTF-8 terminal gets every byte 80h-FFh as its glyph in UTF-8, and the two
// ANSI-BBS screen conventions a VT terminal lacks (FF clears the screen,
// ED 2 also homes). What a UTF-8 caller types comes back as CP437, '?' where
// the character has no CP437 byte. Both directions keep their state between
// calls, so a sequence may be split anywhere.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/core/config.h"
#include "pc/host/line/stage.h"
#include "pc/host/line/telnet.h"
#include "pc/models/bios/cp437.h"

namespace pc::host {

// --- program to caller ---

// Where the program's byte stream stands in an escape sequence (ECMA-48 5.4):
// only ED 2 (CSI 2 J) needs telling apart from the rest.
enum class EscState { text, esc, csi_start, csi_two, csi_other };
enum class EscOut {
    pass,       // the byte unchanged
    glyph,      // the byte's CP437 glyph in UTF-8
    clear,      // FF: home, then ED 2
    pass_home,  // the byte, then CUP home (ED 2 leaves the cursor where it was)
};
struct EscStep {
    EscState next;
    EscOut out;
};

constexpr EscStep esc_step(EscState state, uint8_t byte) {
    constexpr uint8_t esc = 0x1B, form_feed = 0x0C;
    if (byte >= 0x80) return {EscState::text, EscOut::glyph};  // never part of a 7-bit sequence
    if (byte == esc) return {EscState::esc, EscOut::pass};
    if (byte < 0x20 || byte == 0x7F) {
        // A control inside a sequence is executed there and leaves it going on.
        if (state == EscState::text && byte == form_feed) return {EscState::text, EscOut::clear};
        return {state, EscOut::pass};
    }
    switch (state) {
        case EscState::text: return {EscState::text, EscOut::pass};
        case EscState::esc:
            return {byte == '[' ? EscState::csi_start : EscState::text, EscOut::pass};
        case EscState::csi_start:
        case EscState::csi_two:
        case EscState::csi_other:
            if (byte >= 0x40) {  // the final byte
                bool ed2 = state == EscState::csi_two && byte == 'J';
                return {EscState::text, ed2 ? EscOut::pass_home : EscOut::pass};
            }
            if (state == EscState::csi_start && byte == '2')
                return {EscState::csi_two, EscOut::pass};
            return {EscState::csi_other, EscOut::pass};
    }
    return {EscState::text, EscOut::pass};
}

// UTF-8 of each CP437 byte 80h-FFh: length, then up to three bytes.
using Utf8Glyph = std::array<uint8_t, 4>;
constexpr std::array<Utf8Glyph, 128> make_glyphs() {
    std::array<Utf8Glyph, 128> g{};
    for (size_t i = 0; i < 128; ++i) {
        char out[3]{};
        size_t n = utf8_encode(cp437_to_unicode[0x80 + i], out);
        g[i] = {uint8_t(n), uint8_t(out[0]), uint8_t(out[1]), uint8_t(out[2])};
    }
    return g;
}
inline constexpr std::array<Utf8Glyph, 128> utf8_glyphs = make_glyphs();

// The program's bytes as a UTF-8 terminal needs them.
class Utf8Encoder {
public:
    void encode(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out);
    EscState state() const { return state_; }

private:
    EscState state_ = EscState::text;
};

// --- caller to program ---

// A UTF-8 sequence under way: the code point so far, how many continuation
// bytes are still due and the smallest value its length may carry.
struct Utf8State {
    char32_t code = 0;
    uint8_t need = 0;
    char32_t min = 0;
    bool operator==(const Utf8State&) const = default;
};
struct Utf8Step {
    Utf8State next;
    std::array<int16_t, 2> out;  // CP437 bytes for the program, -1 for none
};

// The program's byte for a whole code point: ASCII as it is, else the CP437
// glyph's byte, else '?'. The control range's glyphs stay text ('?').
constexpr int16_t cp437_for(char32_t u) {
    if (u < 0x80) return int16_t(u);
    int b = unicode_to_cp437(u);
    return int16_t(b < 0 ? '?' : b);
}

// RFC 3629: lead bytes C2-F4, continuation bytes 80-BF; a sequence that is
// cut short, overlong, a surrogate or above U+10FFFF reads as one '?'.
constexpr Utf8Step utf8_step(Utf8State s, uint8_t byte) {
    constexpr int16_t none = -1, bad = '?';
    bool continuation = (byte & 0xC0) == 0x80;
    if (s.need > 0 && continuation) {
        Utf8State n{char32_t((s.code << 6) | (byte & 0x3F)), uint8_t(s.need - 1), s.min};
        if (n.need > 0) return {n, {none, none}};
        bool valid = n.code >= n.min && n.code <= 0x10FFFF && (n.code < 0xD800 || n.code > 0xDFFF);
        return {Utf8State{}, {valid ? cp437_for(n.code) : bad, none}};
    }
    // A byte that is not the continuation due ends the sequence as '?' and starts afresh.
    int16_t cut = s.need > 0 ? bad : none;
    if (byte < 0x80) return {Utf8State{}, {cut, int16_t(byte)}};
    if (byte >= 0xC2 && byte <= 0xDF)
        return {Utf8State{char32_t(byte & 0x1F), 1, 0x80}, {cut, none}};
    if (byte >= 0xE0 && byte <= 0xEF)
        return {Utf8State{char32_t(byte & 0x0F), 2, 0x800}, {cut, none}};
    if (byte >= 0xF0 && byte <= 0xF4)
        return {Utf8State{char32_t(byte & 0x07), 3, 0x10000}, {cut, none}};
    // A stray continuation byte, C0, C1 or F5-FF.
    return {Utf8State{}, {cut, bad}};
}

// A UTF-8 caller's bytes as the CP437 the program reads.
class Utf8Decoder {
public:
    void decode(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out);
    // A sequence left unfinished: '?' for it (the caller stopped mid-character).
    bool finish(std::vector<uint8_t>& out);
    bool partial() const { return state_.need > 0; }

private:
    Utf8State state_{};
};

// --- the stage ---

// The caller's character set as a stage of the line: UTF-8 both ways while
// the caller speaks it (chosen, or learnt through telnet CHARSET), CP437 bytes
// passed as they are otherwise. While our CHARSET request has no answer the
// program's output waits, for charset_wait_ns at most; a UTF-8 character cut
// short is a '?' after partial_wait_ns, so the caller's key is never held.
// What the caller types while the answer is awaited reaches the program
// after the output it waited for has gone.
class CharsetStage final : public Stage {
public:
    static constexpr int64_t charset_wait_ns = 2'000'000'000;
    static constexpr int64_t partial_wait_ns = 500'000'000;

    // `negotiated`: the telnet stage whose CHARSET answer decides (auto).
    CharsetStage(Charset charset, const TelnetFraming* negotiated)
        : charset_(charset), negotiated_(negotiated), utf8_(charset == Charset::utf8) {}

    void up(const uint8_t* in, size_t size, Bytes& up, Bytes& down) override;
    void down(const uint8_t* in, size_t size, Bytes& down) override;
    void tick(int64_t now_ns, Bytes& up) override;
    int64_t due_ns() const override;
    bool holds_output() const override;
    // No answer will be waited for any more (the line closes).
    void give_up() { given_up_ = true; }
    // Whether the caller's side speaks UTF-8 now.
    bool utf8() const { return utf8_; }

private:
    void follow();
    // The caller's bytes as the program reads them, in the caller's set.
    void pass(const uint8_t* in, size_t size, Bytes& up);
    // What the caller typed while the answer was awaited, now it is not.
    void release(Bytes& up);
    // Keys typed while the page waits for the charset answer wait too, at
    // most this many bytes of them: they answer the page, not its absence.
    static constexpr size_t max_held_bytes = 4096;
    Bytes held_;
    Charset charset_;
    const TelnetFraming* negotiated_;
    bool utf8_ = false;
    bool given_up_ = false;          // no answer in time: CP437
    int64_t waiting_since_ns_ = -1;  // first tick while the answer is awaited
    int64_t partial_since_ns_ = -1;  // an unfinished UTF-8 character seen first
    Utf8Encoder encoder_;
    Utf8Decoder decoder_;
};

}  // namespace pc::host
