/*
 * Holds the expected lock screen as texts with positions and colours, and checks a rendered
 * terminal against them. lock_page_mismatch builds the table from the three numbers, reads each
 * text back from the CallerScreen and stops at the first difference. The golden bytes are loaded
 * separately and take no part in that comparison.
 */
#include "lock_page.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace test {

namespace {
std::string number(const char* format, int value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}
}  // namespace

std::string lock_page_golden() {
    std::ifstream in(MIRWAY_SOURCE_DIR "/tests/lock/golden/lock_page.bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<PageText> lock_page_texts(int minutes, int threshold, int percent) {
    // IBM colours: 1 blue, 3 cyan, 5 magenta, 9 bright blue, 10 bright green,
    // 11 bright cyan, 13 bright magenta, 14 yellow, 15 bright white.
    const std::string rule(64, '\xcd');
    // Precision 0 prints no digits for zero: 15 gives " 15", 5 gives "  5" and 0 gives three
    // blanks. The two formats below, without a width, give an empty string for 0.
    const std::string m = number("%3.0d", minutes);
    const std::string t = number("%.0d", threshold);
    const std::string p = number("%.0d", percent);
    // One column after the number: threshold 50 puts the next text at 39 + 2 + 1 = 42, threshold 0
    // at 40.
    const int after_t = 39 + int(t.size()) + 1;
    return {
        {13, 59, "v1.0", 10},
        {14, 8, rule, 5},
        {15, 9, "a FiLe MeNu TiMe LoCK DooR", 13},
        {16, 8, rule, 5},
        {17, 3, "THe SySoP oF THiS BBS HaS iNSTaLLeD a TiMe CoNTRoLLeD LoCK oN THe FiLe MeNu", 9},
        {18, 16, "THe aMouNT oF TiMe You MuST WaiT iS = ", 9},
        {18, 54, m, minutes ? 15 : -2},
        {18, 54 + int(m.size()) + 1, "MiNuTeS", 14},
        {19, 17, "You MuST ReMaiN aBoVe ", 9},
        {19, 39, t, threshold ? 10 : -2},
        {19, after_t, "PeRCeNT To Be eXeMPT!", 9},
        {20, 23, "YouR CuRReNT PeRCeNTaGe Is: ", 3},
        {20, 51, p, 10},
        {21, 7, "PLeaSe PaRTiCiPaTe iN THe MeSSaGe MeNu aND GaMeS aRea To PaSS TiMe", 9},
        {23, 1, "<Press A Key To Continue>", 1},
    };
}

std::string lock_page_mismatch(const CallerScreen& page, int minutes, int threshold, int percent) {
    for (const PageText& e : lock_page_texts(minutes, threshold, percent)) {
        std::string got = page.text(e.row, e.col, int(e.text.size()));
        // An empty text has no first cell to look at, so its colour counts as matching. An
        // expected colour of -2 skips the check for blanks.
        int colour = e.text.empty() ? e.colour : page.foreground(e.row, e.col);
        if (got != e.text || (e.colour != -2 && colour != e.colour))
            return "row " + std::to_string(e.row) + " col " + std::to_string(e.col) + ": got \"" +
                   got + "\" colour " + std::to_string(colour) + ", expected \"" + e.text +
                   "\" colour " + std::to_string(e.colour);
    }
    return "";
}

}  // namespace test
