// The built-in lock screen's strings: the fixed texts of rows 14-23, the
// 78-byte limit and the cursor save/restore joins, the number fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lock/lock_screen.h"

namespace {

using lock::lock_screen;

bool starts_with(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}
bool ends_with(const std::string& s, const std::string& p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// Looks at the raw formats, before any number is put in, so the 78-byte limit counts the
// conversion itself and not its digits.
TEST(LockScreen, StringsFitAndJoin) {
    for (size_t i = 0; i < lock_screen.size(); ++i) {
        std::string s = lock_screen[i].format;
        EXPECT_LE(s.size(), 78u) << "case=" << i;
        // Holds in both directions: an entry marked as text has no percent sign, and an entry that
        // shows a number has one.
        EXPECT_EQ(s.find('%') != std::string::npos, lock_screen[i].shows != lock::Shows::text)
            << "case=" << i;
        if (i + 1 < lock_screen.size()) {
            // Comparing the two answers catches a save without a restore and a restore without a
            // save. Row 17 is such a join: one entry ends in "THe Sy" and a save, and the next
            // begins with a restore and "SoP".
            EXPECT_EQ(ends_with(s, "\x1b[s"), starts_with(lock_screen[i + 1].format, "\x1b[u"))
                << "case=" << i;
        }
    }
    // The loop never looks at how the first entry begins, so its start is pinned here.
    EXPECT_TRUE(starts_with(lock_screen.front().format, "\x1b[?7h\x1b[40m\x1b[2J\x1b[2;1H"));
}

TEST(LockScreen, FixedRowsAreExact) {
    std::string all;
    // The entries are joined so that a part is found wherever the borders between entries fall.
    for (const auto& s : lock_screen) all += s.format;
    const std::string rule(64, '\xcd');
    // clang-format off
    const char* parts[] = {
        "\x1b[14;1H\x1b[7C\x1b[0;35m",
        "\x1b[15;1H\x1b[8C\x1b[1ma FiLe MeNu TiMe LoCK DooR\x1b[5C\x1b[36m",
        "\x1b[16;1H\x1b[7C\x1b[0;35m",
    };
    // clang-format on
    for (const char* p : parts) EXPECT_NE(all.find(p), std::string::npos) << "case=" << p;
    // The entries from row 17 on are addressed from the end, so the logo may take any number of
    // entries before them. The table needs at least seven entries, or n - 7 would wrap round.
    const size_t n = lock_screen.size();
    EXPECT_TRUE(ends_with(lock_screen[n - 7].format, "\x1b[17;1H  \x1b[1;34mTHe Sy\x1b[s"));
    // clang-format off
    const char* last_six[] = {
        "\x1b[uSoP oF THiS BBS HaS iNSTaLLeD a TiMe CoNTRoLLeD LoCK oN THe FiLe MeNu",
        "\x1b[18;1H\x1b[15CTHe aMouNT oF TiMe You MuST WaiT iS = \x1b[37m%3.0d \x1b[33mMiNuTeS",
        "\x1b[19;1H\x1b[16C\x1b[34mYou MuST ReMaiN aBoVe \x1b[32m%0.0d \x1b[34mPeRCeNT To Be eXeMPT\x1b[s",
        "\x1b[u!\x1b[20;1H\x1b[22C\x1b[0;36mYouR CuRReNT PeRCeNTaGe Is: \x1b[1;32m%0.0d\x1b[21;1H\x1b[6C\x1b[s",
        "\x1b[u\x1b[34mPLeaSe PaRTiCiPaTe iN THe MeSSaGe MeNu aND GaMeS aRea To PaSS TiMe",
        "\x1b[22;1H\x1b[23;1H\x1b[0;34m<Press A Key To Continue>\x1b[0m\x1b[255D",
    };
    // clang-format on
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(lock_screen[n - 6 + i].format, last_six[i]) << "case=" << i;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string formatted(lock::Shows shows, int value) {
    for (const auto& s : lock_screen)
        if (s.shows == shows) {
            // A format has at most 78 bytes, and its five-byte conversion can grow to the 11
            // characters of the lowest int, so 84 bytes and the end mark fit.
            char buf[128];
            std::snprintf(buf, sizeof buf, s.format, value);
            return buf;
        }
    // With no such entry the empty result contains none of the expected texts, so the case fails.
    return "";
}
#pragma GCC diagnostic pop

// A precision of 0 prints no digit for the value 0. The minutes field then shows its three blanks
// and the fixed one after it, four in all, while the threshold leaves just the fixed blank. A
// value wider than its field, such as 1234 in three columns, is printed whole and pushes the rest
// to the right.
TEST(LockScreen, NumberFields) {
    struct Case {
        const char* name;
        lock::Shows shows;
        int value;
        const char* expected;
    };
    const Case cases[] = {
        {"minutes 15", lock::Shows::lock_minutes, 15, "= \x1b[37m 15 \x1b[33m"},
        {"minutes 0", lock::Shows::lock_minutes, 0, "= \x1b[37m    \x1b[33m"},
        {"minutes 1234", lock::Shows::lock_minutes, 1234, "= \x1b[37m1234 \x1b[33m"},
        {"threshold 0", lock::Shows::threshold, 0, "aBoVe \x1b[32m \x1b[34m"},
        {"threshold 50", lock::Shows::threshold, 50, "aBoVe \x1b[32m50 \x1b[34m"},
        {"percent negative", lock::Shows::percentage, -7, "Is: \x1b[1;32m-7\x1b[21;1H"},
        {"percent wide", lock::Shows::percentage, 2147483647, "\x1b[1;32m2147483647\x1b[21;1H"},
    };
    for (const Case& c : cases)
        EXPECT_NE(formatted(c.shows, c.value).find(c.expected), std::string::npos)
            << "case=" << c.name;
}

}  // namespace
