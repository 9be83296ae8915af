#include "pc/models/bios/keyboard.h"

#include <memory>

#include "pc/core/machine.h"

namespace pc {

bool KeyQueue::push(uint16_t key) {
    if (count_ == capacity) return false;
    keys_[size_t((head_ + count_) % capacity)] = key;
    ++count_;
    return true;
}

uint16_t KeyQueue::pop() {
    if (count_ == 0) return 0;
    uint16_t k = keys_[size_t(head_)];
    head_ = (head_ + 1) % capacity;
    --count_;
    return k;
}

void install_keyboard(Machine& m) {
    m.keys = std::make_unique<KeyQueue>();
    // INT 16h AH=00h: wait for a key and take it.
    m.set_function(0x16, 0x00, [&m](Regs& r) {
        m.entry_point();
        while (m.keys->empty()) m.idle();
        m.note_activity();
        r.x.ax = m.keys->pop();
    });
    // INT 16h AH=01h: the next key without taking it; ZF set when there is
    // none. Finding none is a poll that found nothing.
    m.set_function(0x16, 0x01, [&m](Regs& r) {
        m.entry_point();
        if (m.keys->empty()) m.empty_poll(Poll::keyboard);
        if (m.keys->empty()) {
            r.x.flags |= flag::zero;
            return;
        }
        m.note_activity();  // found: the program acts on it
        r.x.flags &= uint16_t(~flag::zero);
        r.x.ax = m.keys->front();
    });
}

}  // namespace pc
