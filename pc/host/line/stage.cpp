/*
 * Carries a line's bytes through its stages in both directions. Index 0 is next to the program and
 * the last index next to the transport, so down_from() counts up towards the wire and up_from()
 * counts down towards the program. A stage's answer to the caller turns round into down_from() and
 * passes only the stages below it.
 */
#include "pc/host/line/stage.h"

namespace pc::host {

void Pipeline::open(Bytes& wire) {
    for (size_t i = 0; i < stages_.size(); ++i) {
        Bytes said;
        stages_[i]->open(said);
        // Stages below get these bytes in down() before their own open() has run.
        down_from(i + 1, said.data(), said.size(), wire);
    }
}

void Pipeline::down_from(size_t from, const uint8_t* in, size_t size, Bytes& wire) {
    if (size == 0) return;
    if (from >= stages_.size()) {
        wire.insert(wire.end(), in, in + size);
        return;
    }
    // The bottom stage writes straight onto the wire; others through a buffer.
    if (from + 1 == stages_.size()) {
        stages_[from]->down(in, size, wire);
        return;
    }
    Bytes out;
    stages_[from]->down(in, size, out);
    down_from(from + 1, out.data(), out.size(), wire);
}

void Pipeline::down(const uint8_t* in, size_t size, Bytes& wire) { down_from(0, in, size, wire); }

void Pipeline::up_from(size_t from, const uint8_t* in, size_t size, Bytes& program, Bytes& wire) {
    if (from == 0) {
        program.insert(program.end(), in, in + size);
        return;
    }
    // With three stages up() starts at 3, so stages_[2] sees the bytes first.
    size_t i = from - 1;
    Bytes out, answer;
    stages_[i]->up(in, size, out, answer);
    // Sent before the bytes climb on, so a lower stage's answer reaches the wire ahead of those
    // from above.
    down_from(i + 1, answer.data(), answer.size(), wire);
    if (!out.empty()) up_from(i, out.data(), out.size(), program, wire);
}

void Pipeline::up(const uint8_t* in, size_t size, Bytes& program, Bytes& wire) {
    if (size == 0) return;
    up_from(stages_.size(), in, size, program, wire);
}

void Pipeline::tick(int64_t now_ns, Bytes& program, Bytes& wire) {
    // Bottom first: what a stage lets go of passes the stages above before their own tick.
    for (size_t i = stages_.size(); i-- > 0;) {
        Bytes out;
        stages_[i]->tick(now_ns, out);
        if (!out.empty()) up_from(i, out.data(), out.size(), program, wire);
    }
}

int64_t Pipeline::due_ns() const {
    int64_t due = -1;
    for (const auto& s : stages_) {
        int64_t d = s->due_ns();
        // -1 must not win the minimum: -1, 700 and 300 give 300.
        if (d >= 0 && (due < 0 || d < due)) due = d;
    }
    return due;
}

bool Pipeline::holds_output() const {
    for (const auto& s : stages_)
        if (s->holds_output()) return true;
    return false;
}

}  // namespace pc::host
