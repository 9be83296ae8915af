#pragma once
// Terminal keys (as ncursesw reports them: a character or a KEY_ code) in
// BIOS form: scan code in the high byte, ASCII code (0 for none) in the low.
#include <cstdint>

namespace pc {

// What the terminal gave: a character, or a key code of the keypad.
struct TermKey {
    bool is_key_code = false;
    uint32_t code = 0;
};

// BIOS pair of a plain character (0 when there is no such key).
uint16_t bios_key_of_char(uint32_t ch);
// BIOS pair of a keypad key code (0 when the PC has no such key).
uint16_t bios_key_of_code(uint32_t code);
// BIOS pair of ALT with a character; 0 when ALT with it has no code.
uint16_t bios_alt_key(uint32_t ch);

// Keys arrive one by one; an ESC followed at once by another character (the
// terminal sends ALT+x as ESC x) is ALT+x. `next_ready` says whether a
// further key is already waiting when ESC is seen.
class KeyDecoder {
public:
    // Returns the BIOS pairs made by this key (0, 1 or 2) into out.
    int feed(TermKey key, bool next_ready, uint16_t out[2]);

private:
    bool escape_pending_ = false;
};

}  // namespace pc
