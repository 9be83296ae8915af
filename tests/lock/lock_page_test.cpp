// The built-in lock screen's golden bytes against the page's rows: libvterm as
// the caller's terminal shows rows 13-23 at their columns and colours and the
// logo inside its area, and the fixed strings are there as they are sent.
#include <gtest/gtest.h>

#include <string>

#include "support/caller_screen.h"
#include "support/lock_page.h"

namespace {

// The size test comes first because the subtraction would wrap round for a suffix longer than s.
bool ends_with(const std::string& s, const std::string& p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

TEST(LockPage, GoldenShowsTheRowsAtTheirColumnsAndColours) {
    const std::string golden = test::lock_page_golden();
    ASSERT_FALSE(golden.empty());
    // The second round feeds one byte at a time, so every escape sequence arrives in pieces and
    // the terminal must keep its state between calls.
    for (bool split : {false, true}) {
        test::CallerScreen page;
        // Text left from before shows that the page clears the screen by itself.
        page.feed("garbage left on the screen\r\n");
        if (split) {
            for (char b : golden) page.feed(std::string(1, b));
        } else {
            page.feed(golden);
        }
        // An empty string means no mismatch. The numbers are minutes, threshold and percentage,
        // the values the golden page was made with.
        EXPECT_EQ(test::lock_page_mismatch(page, 15, 50, 20), "") << "case=split " << split;
        // The prompt stands on row 23 and is followed by a move of 255 columns left, which stops
        // at column 1.
        EXPECT_EQ(page.cursor_row(), 23) << "case=split " << split;
        EXPECT_EQ(page.cursor_col(), 1) << "case=split " << split;
    }
}

TEST(LockPage, GoldenHoldsTheFixedStrings) {
    const std::string golden = test::lock_page_golden();
    const std::string rule(64, '\xcd');
    // A search backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(golden.rfind("\x1b[?7h\x1b[40m\x1b[2J\x1b[2;1H", 0), 0u);
    const char* rows[] = {
        "\x1b[14;1H\x1b[7C\x1b[0;35m",
        "\x1b[15;1H\x1b[8C\x1b[1ma FiLe MeNu TiMe LoCK DooR\x1b[5C\x1b[36m",
        "\x1b[16;1H\x1b[7C\x1b[0;35m",
    };
    for (const char* r : rows) EXPECT_NE(golden.find(r), std::string::npos) << "case=" << r;
    // Every byte from row 17 to the end. The minutes fill a field three wide, so 15 has a blank
    // before it; 50 and 20 have no padding.
    const std::string last_seven =
        "\x1b[17;1H  \x1b[1;34mTHe Sy\x1b[s"
        "\x1b[uSoP oF THiS BBS HaS iNSTaLLeD a TiMe CoNTRoLLeD LoCK oN THe FiLe MeNu"
        "\x1b[18;1H\x1b[15CTHe aMouNT oF TiMe You MuST WaiT iS = \x1b[37m 15 \x1b[33mMiNuTeS"
        "\x1b[19;1H\x1b[16C\x1b[34mYou MuST ReMaiN aBoVe \x1b[32m50 \x1b[34mPeRCeNT To Be "
        "eXeMPT\x1b[s"
        "\x1b[u!\x1b[20;1H\x1b[22C\x1b[0;36mYouR CuRReNT PeRCeNTaGe Is: "
        "\x1b[1;32m20\x1b[21;1H\x1b[6C\x1b[s"
        "\x1b[u\x1b[34mPLeaSe PaRTiCiPaTe iN THe MeSSaGe MeNu aND GaMeS aRea To PaSS TiMe"
        "\x1b[22;1H\x1b[23;1H\x1b[0;34m<Press A Key To Continue>\x1b[0m\x1b[255D";
    EXPECT_TRUE(ends_with(golden, last_seven));
    // Rows 14 and 16 are 64 rule characters each, split by a save and restore.
    size_t rule_chars = 0;
    for (char c : golden) rule_chars += c == '\xcd';
    // Two rows of 64 make 128. An equal count also proves that the logo and the texts hold no such
    // byte.
    EXPECT_EQ(rule_chars, 2 * rule.size());
}

// The logo may use rows 2 to 13 and columns 13 to 67: of 80 columns, 12 stay blank on the left and
// 13 on the right, which leaves 55.
TEST(LockPage, LogoStaysInItsArea) {
    test::CallerScreen page;
    page.feed(test::lock_page_golden());
    const std::string blank80(80, ' ');
    EXPECT_EQ(page.text(1, 1, 80), blank80);
    EXPECT_EQ(page.text(22, 1, 80), blank80);
    for (int row = 2; row <= 13; ++row) {
        EXPECT_EQ(page.text(row, 1, 12), std::string(12, ' ')) << "case=row " << row;
        EXPECT_EQ(page.text(row, 68, 13), std::string(13, ' ')) << "case=row " << row;
    }
    // A blank page would meet all the checks above, so these two ask for something drawn: one
    // letter at a fixed place and a row that isn't empty.
    EXPECT_EQ(page.text(3, 29, 1), "M");
    EXPECT_NE(page.text(8, 13, 55), std::string(55, ' '));
}

}  // namespace
