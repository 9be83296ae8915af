#include "pc/host/console/keymap.h"

#include <curses.h>

#include <array>

#include "pc/models/bios/cp437.h"

namespace pc {

namespace {

constexpr uint8_t scan_esc = 0x01, scan_backspace = 0x0E, scan_tab = 0x0F, scan_enter = 0x1C;

// Scan codes of the US keyboard for the printable ASCII characters.
constexpr std::array<uint8_t, 128> ascii_scan = [] {
    std::array<uint8_t, 128> t{};
    const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
    const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
    for (int r = 0; r < 4; ++r)
        for (int i = 0; rows[r][i]; ++i) {
            t[size_t(rows[r][i])] = uint8_t(first[r] + i);
            t[size_t(shifted[r][i])] = uint8_t(first[r] + i);
        }
    t[' '] = 0x39;
    return t;
}();

struct CodeKey {
    uint32_t code;
    uint16_t bios;
};

// Keypad keys: HOME 47h, cursor keys, INS/DEL and the rest (ASCII 0 or E0h).
const CodeKey code_keys[] = {
    {KEY_HOME, 0x4700},      {KEY_UP, 0x4800},  {KEY_PPAGE, 0x4900}, {KEY_LEFT, 0x4B00},
    {KEY_RIGHT, 0x4D00},     {KEY_END, 0x4F00}, {KEY_DOWN, 0x5000},  {KEY_NPAGE, 0x5100},
    {KEY_IC, 0x5200},        {KEY_DC, 0x5300},  {KEY_BTAB, 0x0F00},  {KEY_ENTER, 0x1C0D},
    {KEY_BACKSPACE, 0x0E08},
};

}  // namespace

uint16_t bios_key_of_char(uint32_t ch) {
    switch (ch) {
        case 8:
        case 127: return uint16_t(scan_backspace << 8 | 8);
        case 9: return uint16_t(scan_tab << 8 | 9);
        case 10:
        case 13: return uint16_t(scan_enter << 8 | 13);
        case 27: return uint16_t(scan_esc << 8 | 27);
        default: break;
    }
    if (ch >= 1 && ch <= 26)
        return uint16_t(ascii_scan[size_t('a' + ch - 1)] << 8 | ch);  // Ctrl+letter
    if (ch < 128) return ch == 0 ? 0 : uint16_t(ascii_scan[ch] << 8 | ch);
    int b = unicode_to_cp437(char32_t(ch));
    return b < 0 ? 0 : uint16_t(b);
}

uint16_t bios_key_of_code(uint32_t code) {
    // F1-F10 3Bh-44h, F11/F12 85h/86h; shifted, control and alt rows after them.
    if (code >= uint32_t(KEY_F(1)) && code <= uint32_t(KEY_F(10)))
        return uint16_t((0x3B + code - KEY_F(1)) << 8);
    if (code == uint32_t(KEY_F(11))) return 0x8500;
    if (code == uint32_t(KEY_F(12))) return 0x8600;
    if (code >= uint32_t(KEY_F(13)) && code <= uint32_t(KEY_F(22)))
        return uint16_t((0x54 + code - KEY_F(13)) << 8);
    if (code >= uint32_t(KEY_F(25)) && code <= uint32_t(KEY_F(34)))
        return uint16_t((0x5E + code - KEY_F(25)) << 8);
    for (const CodeKey& k : code_keys)
        if (k.code == code) return k.bios;
    return 0;
}

uint16_t bios_alt_key(uint32_t ch) {
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if (ch >= 'a' && ch <= 'z') return uint16_t(ascii_scan[ch] << 8);
    if (ch >= '1' && ch <= '9') return uint16_t((0x78 + ch - '1') << 8);
    if (ch == '0') return 0x8100;
    return 0;
}

int KeyDecoder::feed(TermKey key, bool next_ready, uint16_t out[2]) {
    int n = 0;
    if (escape_pending_) {
        escape_pending_ = false;
        if (!key.is_key_code) {
            if (uint16_t alt = bios_alt_key(key.code)) {
                out[0] = alt;
                return 1;
            }
        }
        out[n++] = bios_key_of_char(27);
    }
    if (!key.is_key_code && key.code == 27 && next_ready) {
        escape_pending_ = true;
        return n;
    }
    uint16_t k = key.is_key_code ? bios_key_of_code(key.code) : bios_key_of_char(key.code);
    if (k) out[n++] = k;
    return n;
}

}  // namespace pc
