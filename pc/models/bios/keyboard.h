#pragma once
// The BIOS keyboard: a queue of keys in BIOS form (scan code in the high
// byte, ASCII code in the low byte, 0 for a key without one) and INT 16h.
#include <array>
#include <cstdint>

namespace pc {

class Machine;

class KeyQueue {
public:
    // The BIOS buffer holds 15 keys; a key into a full buffer is lost.
    static constexpr int capacity = 15;

    bool push(uint16_t key);
    bool empty() const { return count_ == 0; }
    int room() const { return capacity - count_; }
    uint16_t front() const { return keys_[head_]; }
    uint16_t pop();
    void clear() { head_ = count_ = 0; }

private:
    std::array<uint16_t, capacity> keys_{};
    int head_ = 0;
    int count_ = 0;
};

// Carry/zero flag bits of Regs::flags.
namespace flag {
constexpr uint16_t carry = 0x0001;
constexpr uint16_t zero = 0x0040;
}  // namespace flag

// INT 16h functions 00h (wait and read) and 01h (look, ZF set when empty).
void install_keyboard(Machine& m);

}  // namespace pc
