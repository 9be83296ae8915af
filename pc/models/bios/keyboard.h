#pragma once
// The BIOS keyboard: a queue of keys in BIOS form (scan code in the high
// byte, ASCII code in the low byte, 0 for a key without one) and INT 16h.
#include <cstdint>

#include "pc/core/machine.h"
#include "pc/core/ring.h"

namespace pc {

class KeyQueue : public Part {
public:
    // The BIOS buffer holds 15 keys; a key into a full buffer is lost.
    static constexpr int capacity = 15;

    bool push(uint16_t key) { return keys_.push(key); }
    bool empty() const { return keys_.empty(); }
    int room() const { return int(keys_.room()); }
    uint16_t front() const { return keys_.front(); }
    uint16_t pop() { return keys_.pop(); }
    void clear() { keys_.clear(); }

private:
    Ring<uint16_t, capacity> keys_;
};

// INT 16h functions 00h (wait and read) and 01h (look, ZF set when empty),
// on a key queue fitted to the machine.
void install_keyboard(Machine& m);
// The machine's key queue.
KeyQueue& key_queue(Machine& m);

}  // namespace pc
