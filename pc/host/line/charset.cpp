/*
 * Carries bytes between a program speaking CP437 and a caller who may speak UTF-8, appending
 * results to the buffers it is given. The encoder and decoder keep their sequence state, while
 * CharsetStage decides whether they are used and holds typed bytes until the set is settled.
 * down() does not check holds_output() itself, so its caller must do that first. Time comes in
 * only through tick(), and due_ns() tells when the next one matters.
 */
#include "pc/host/line/charset.h"

#include <iterator>

namespace pc::host {

namespace {
constexpr uint8_t home[] = {0x1B, '[', 'H'};                        // CUP - ECMA-48 8.3.21
constexpr uint8_t clear[] = {0x1B, '[', 'H', 0x1B, '[', '2', 'J'};  // CUP, then ED 2 (8.3.39)
}  // namespace

void Utf8Encoder::encode(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out) {
    out.reserve(out.size() + size + size / 2);
    EscState state = state_;
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = bytes[i];
        // Plain text runs go straight through.
        if (state == EscState::text && b >= 0x20 && b < 0x7F) {
            out.push_back(b);
            continue;
        }
        EscStep s = esc_step(state, b);
        state = s.next;
        switch (s.out) {
            case EscOut::pass: out.push_back(b); break;
            case EscOut::glyph: {
                const Utf8Glyph& g = utf8_glyphs[b - 0x80];
                // g[0] is the length: byte 80h has the entry 2, C3, 87, so two bytes are copied
                // and the padding is not.
                out.insert(out.end(), g.begin() + 1, g.begin() + 1 + g[0]);
                break;
            }
            case EscOut::clear: out.insert(out.end(), std::begin(clear), std::end(clear)); break;
            case EscOut::pass_home:
                out.push_back(b);
                out.insert(out.end(), std::begin(home), std::end(home));
                break;
        }
    }
    state_ = state;
}

void Utf8Decoder::decode(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < size; ++i) {
        Utf8Step s = utf8_step(state_, bytes[i]);
        state_ = s.next;
        // Order matters: E2h followed by 'A' gives '?' for the cut sequence, then 'A'.
        for (int16_t b : s.out)
            if (b >= 0) out.push_back(uint8_t(b));
    }
}

bool Utf8Decoder::finish(std::vector<uint8_t>& out) {
    if (state_.need == 0) return false;
    state_ = Utf8State{};
    out.push_back('?');
    return true;
}

void CharsetStage::follow() {
    // A set chosen outright is never overridden by the negotiation.
    if (charset_ == Charset::automatic && negotiated_)
        utf8_ = negotiated_->charset() == CharsetOutcome::utf8;
}

bool CharsetStage::holds_output() const {
    // given_up_ ends only the wait; follow() ignores it, so a later answer can still change the
    // set.
    return negotiated_ && !given_up_ && negotiated_->charset() == CharsetOutcome::pending;
}

void CharsetStage::pass(const uint8_t* in, size_t size, Bytes& up) {
    if (!utf8_) {
        up.insert(up.end(), in, in + size);
        return;
    }
    decoder_.decode(in, size, up);
    if (size > 0) partial_since_ns_ = -1;  // the caller goes on: any wait starts anew
}

void CharsetStage::release(Bytes& up) {
    if (held_.empty()) return;
    Bytes held;
    held.swap(held_);
    pass(held.data(), held.size(), up);
}

void CharsetStage::up(const uint8_t* in, size_t size, Bytes& up, Bytes&) {
    follow();
    if (holds_output()) {
        // held_ never exceeds the limit, so this cannot wrap. With 4000 bytes held and 200
        // arriving, 96 are kept and the rest dropped.
        size_t room = max_held_bytes - held_.size();
        held_.insert(held_.end(), in, in + (size < room ? size : room));
        return;
    }
    // Held bytes go first, keeping the order typed.
    release(up);
    pass(in, size, up);
}

void CharsetStage::down(const uint8_t* in, size_t size, Bytes& down) {
    follow();
    if (utf8_) {
        encoder_.encode(in, size, down);
    } else {
        down.insert(down.end(), in, in + size);
    }
}

void CharsetStage::tick(int64_t now_ns, Bytes& up) {
    if (holds_output()) {
        if (waiting_since_ns_ < 0) waiting_since_ns_ = now_ns;
        if (now_ns - waiting_since_ns_ >= charset_wait_ns) given_up_ = true;
    }
    // Asked again because giving up just above must free the held keys in this same tick.
    if (!holds_output()) {
        follow();
        release(up);
    }
    if (!decoder_.partial()) {
        partial_since_ns_ = -1;
        return;
    }
    // The first tick to see the partial character only starts its clock.
    if (partial_since_ns_ < 0) {
        partial_since_ns_ = now_ns;
        return;
    }
    if (now_ns - partial_since_ns_ < partial_wait_ns) return;
    decoder_.finish(up);
    partial_since_ns_ = -1;
}

// An absolute time, the earlier of the two waits, or -1 when no clock is running.
int64_t CharsetStage::due_ns() const {
    int64_t due = -1;
    if (holds_output() && waiting_since_ns_ >= 0) due = waiting_since_ns_ + charset_wait_ns;
    if (decoder_.partial() && partial_since_ns_ >= 0) {
        int64_t partial_due = partial_since_ns_ + partial_wait_ns;
        if (due < 0 || partial_due < due) due = partial_due;
    }
    return due;
}

}  // namespace pc::host
