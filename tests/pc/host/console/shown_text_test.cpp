// Text from a program as the sysop's terminal shows it: no control byte,
// C0 or C1, raw or as UTF-8, reaches the terminal; line feeds are kept only
// where lines are asked for.
#include "pc/host/console/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The code points of UTF-8 text; -1 for a byte that is not valid UTF-8.
std::u32string code_points(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto b = uint8_t(s[i]);
        int n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        if (n == 0 || i + size_t(n) > s.size()) return U"\xFFFFFFFF";
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k) c = (c << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
        out += c;
        i += size_t(n);
    }
    return out;
}

bool has_control(const std::u32string& u, bool lines) {
    for (char32_t c : u)
        if ((c < 0x20 && !(lines && c == '\n')) || (c >= 0x7F && c <= 0x9F)) return true;
    return false;
}

TEST(ShownText, NoControlOfTheProgramsReachesTheTerminal) {
    const std::string cases[] = {
        "plain",
        "\x1b]0;title\x07",  // OSC, BEL
        "\x9b"
        "2J\x9d"
        "0;x\x07",  // C1 CSI and OSC as raw bytes
        "\xC2\x9B"
        "2J\xC2\x9D",                  // the same as UTF-8
        "two\nlines\r\n\x7f\x1b[31m",  // line ends, DEL, a colour
        "Ren\x82 \xB0\xDB",            // CP437 letters and blocks
    };
    for (const std::string& c : cases) {
        std::u32string one = code_points(pc::shown_text(c));
        ASSERT_NE(one, U"\xFFFFFFFF") << "case=" << c;
        EXPECT_FALSE(has_control(one, false)) << "case=" << c;
        std::u32string lines = code_points(pc::shown_lines(c));
        ASSERT_NE(lines, U"\xFFFFFFFF") << "case=" << c;
        EXPECT_FALSE(has_control(lines, true)) << "case=" << c;
    }
    EXPECT_EQ(pc::shown_lines("Type EXIT\nto return"), "Type EXIT\nto return");
    EXPECT_EQ(pc::shown_text("Ren\x82"), "Ren\u00e9");
}

}  // namespace
