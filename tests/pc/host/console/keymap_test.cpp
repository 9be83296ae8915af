/*
 * Checks how terminal keys become BIOS keystroke words, with the scan code in the high byte and
 * the character in the low, and how CP437 bytes pair with Unicode. The key tests send curses codes
 * and characters through separate converters, then run ESC prefixes through a decoder that keeps
 * state between calls. The last test walks the CP437 table itself and the UTF-8 encoding of a
 * glyph.
 */
#include <curses.h>
#include <gtest/gtest.h>

#include "pc/host/console/keymap.h"
#include "pc/models/bios/cp437.h"

namespace {

TEST(Keymap, KeyCodesAndCharacters) {
    struct Case {
        const char* name;
        pc::TermKey key;
        uint16_t bios;
        // clang-format off
    } cases[] = {
        {"F1", {true, uint32_t(KEY_F(1))}, 0x3B00},     {"F10", {true, uint32_t(KEY_F(10))}, 0x4400},
        {"F12", {true, uint32_t(KEY_F(12))}, 0x8600},   {"shift F1", {true, uint32_t(KEY_F(13))}, 0x5400},
        {"HOME", {true, uint32_t(KEY_HOME)}, 0x4700},   {"END", {true, uint32_t(KEY_END)}, 0x4F00},
        {"PGDN", {true, uint32_t(KEY_NPAGE)}, 0x5100},  {"left", {true, uint32_t(KEY_LEFT)}, 0x4B00},
        {"mouse", {true, uint32_t(KEY_MOUSE)}, 0},      {"Esc", {false, 27}, 0x011B},
        {"Ctrl-C", {false, 3}, 0x2E03},                 {"Z", {false, 'Z'}, 0x2C5A},
        {"?", {false, '?'}, 0x353F},                    {"space", {false, ' '}, 0x3920},
        {"e acute", {false, 0xE9}, 0x0082},             {"no CP437", {false, 0x4E2D}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The flag has to pick the converter, because curses codes and characters overlap as
        // numbers: KEY_LEFT, octal 404, is also U+0104. Input with no BIOS key is expected to give
        // 0.
        uint16_t got =
            c.key.is_key_code ? pc::bios_key_of_code(c.key.code) : pc::bios_key_of_char(c.key.code);
        EXPECT_EQ(got, c.bios) << "case=" << c.name;
    }
}

TEST(Keymap, EscapePrefixMakesAlt) {
    struct Case {
        const char* name;
        bool next_ready;
        uint32_t second;
        std::vector<uint16_t> keys;
        // clang-format off
    } cases[] = {
        {"lone", false, 0, {0x011B}},
        {"ALT+D", true, 'd', {0x2000}},
        {"ALT+shift D", true, 'D', {0x2000}},
        {"ALT+1", true, '1', {0x7800}},
        {"ESC then punctuation", true, '[', {0x011B, 0x1A5B}},
    };
    // clang-format on
    for (const Case& c : cases) {
        pc::KeyDecoder d;
        std::vector<uint16_t> got;
        uint16_t out[2];
        // With more input ready, ESC yields nothing yet, as it may be an ALT prefix. The second
        // call then gives 2000h for 'd', or both 011Bh and 1A5Bh for '[', so `out` needs two
        // slots.
        int n = d.feed({false, 27}, c.next_ready, out);
        got.insert(got.end(), out, out + n);
        if (c.next_ready) {
            n = d.feed({false, c.second}, false, out);
            got.insert(got.end(), out, out + n);
        }
        EXPECT_EQ(got, c.keys) << "case=" << c.name;
    }
}

TEST(Cp437, TableIsWholeAndPrintable) {
    // Every byte has its own glyph (00h and 20h both blank), none a control.
    for (size_t i = 0; i < 256; ++i) {
        char32_t u = pc::cp437_to_unicode[i];
        ASSERT_GE(u, U' ') << i;
        ASSERT_FALSE(u >= 0x7F && u < 0xA0) << i;
        // The reverse lookup is checked for the upper half, which also proves that no two of those
        // bytes share a glyph.
        if (i >= 0x80) {
            ASSERT_EQ(pc::unicode_to_cp437(u), int(i)) << i;
        }
    }
    EXPECT_EQ(pc::cp437_to_unicode[0xC9], U'\u2554');
    EXPECT_EQ(pc::cp437_to_unicode[0xDB], U'\u2588');
    EXPECT_EQ(pc::cp437_to_unicode[0x01], U'\u263A');
    char buf[4];
    EXPECT_EQ(pc::utf8_encode(U'\u2550', buf), 3u);
    EXPECT_EQ(std::string(buf, 3), "\xe2\x95\x90");
}

}  // namespace
