#include "pc/models/bios/keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace pc {

void install_keyboard(Machine& m) {
    KeyQueue& keys = m.fit(std::make_unique<KeyQueue>());
    // INT 16h AH=00h: wait for a key and take it.
    m.set_function(0x16, 0x00, [&m, &keys](Regs& r) {
        m.entry_point();
        while (keys.empty()) m.idle();
        m.note_activity();
        r.x.ax = keys.pop();
    });
    // INT 16h AH=01h: the next key without taking it; ZF set when there is
    // none. Finding none is a poll that found nothing.
    m.set_function(0x16, 0x01, [&m, &keys](Regs& r) {
        m.entry_point();
        if (keys.empty()) m.empty_poll(Poll::keyboard);
        if (keys.empty()) {
            r.x.flags |= flag::zero;
            return;
        }
        m.note_activity();  // found: the program acts on it
        r.x.flags &= uint16_t(~flag::zero);
        r.x.ax = keys.front();
    });
}

KeyQueue& key_queue(Machine& m) {
    KeyQueue* k = m.find<KeyQueue>();
    if (!k) {
        std::fprintf(stderr, "stand-in PC: the machine has no keyboard\n");
        std::abort();
    }
    return *k;
}

}  // namespace pc
