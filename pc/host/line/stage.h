#pragma once
// A caller's line is a pipeline: the program's side on top, the transport at
// the bottom, stages between (telnet framing, the caller's character set, a
// tap). The program's bytes pass down through every stage, the caller's bytes
// up; a stage may answer the caller itself (telnet negotiation), let go of
// something when its time comes (a character cut short), or hold the
// program's output for a while (an answer the caller's terminal owes).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pc::host {

using Bytes = std::vector<uint8_t>;

class Stage {
public:
    virtual ~Stage() = default;
    // The line has opened: what this stage says first (telnet's offers), onto
    // `down`, toward the caller.
    virtual void open(Bytes& down) { (void)down; }
    // Caller to program: `in` from below; what goes on up onto `up`, answers
    // to the caller onto `down`.
    virtual void up(const uint8_t* in, size_t size, Bytes& up, Bytes& down) = 0;
    // Program to caller: `in` from above, onto `down`.
    virtual void down(const uint8_t* in, size_t size, Bytes& down) = 0;
    // Time has come to now_ns (the machine's clock): what the stage lets go
    // of goes onto `up`.
    virtual void tick(int64_t now_ns, Bytes& up) {
        (void)now_ns;
        (void)up;
    }
    // When tick next has something to do; -1 when it has nothing.
    virtual int64_t due_ns() const { return -1; }
    // The program's output waits above this stage for now.
    virtual bool holds_output() const { return false; }
};

// The stages of one line, top (the program's side) to bottom (the caller's).
class Pipeline {
public:
    // Adds a stage below those there are.
    void add(std::unique_ptr<Stage> stage) { stages_.push_back(std::move(stage)); }
    bool empty() const { return stages_.empty(); }

    void open(Bytes& wire);
    // Caller bytes from the transport up to the program (onto `program`);
    // answers on their way down onto `wire`.
    void up(const uint8_t* in, size_t size, Bytes& program, Bytes& wire);
    // Program bytes down onto `wire`.
    void down(const uint8_t* in, size_t size, Bytes& wire);
    void tick(int64_t now_ns, Bytes& program, Bytes& wire);
    int64_t due_ns() const;
    bool holds_output() const;

private:
    // From stage `from` down (from == size(): straight onto the wire).
    void down_from(size_t from, const uint8_t* in, size_t size, Bytes& wire);
    // Up through the `from` stages above the bottom ones passed already (0:
    // straight to the program).
    void up_from(size_t from, const uint8_t* in, size_t size, Bytes& program, Bytes& wire);
    std::vector<std::unique_ptr<Stage>> stages_;
};

}  // namespace pc::host
