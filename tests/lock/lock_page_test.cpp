// The lock screen's strings drawn by libvterm as a caller's terminal: rows
// 13-23 at their columns and colours, the logo inside its area.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "lock/lock_screen.h"
#include "support/lock_page.h"
#include "support/vterm_page.h"

namespace {

TEST(LockPage, RowsAtTheirColumnsAndColours) {
    struct Case {
        const char* name;
        int minutes, threshold, percent;
        bool byte_by_byte;
    };
    const Case cases[] = {
        {"typical", 15, 50, 20, false},
        {"zero minutes and threshold", 0, 0, -3, false},
        {"wide, split anywhere", 1234, 420, 419, true},
    };
    for (const Case& c : cases) {
        test::VtermPage page;
        page.feed("garbage left on the screen\r\n");
        const std::string bytes = test::lock_page_bytes(c.minutes, c.threshold, c.percent);
        if (c.byte_by_byte) {
            for (char b : bytes) page.feed(std::string(1, b));
        } else {
            page.feed(bytes);
        }
        EXPECT_EQ(test::lock_page_mismatch(page, c.minutes, c.threshold, c.percent), "") << "case=" << c.name;
        EXPECT_EQ(page.cursor_row(), 23) << "case=" << c.name;
        EXPECT_EQ(page.cursor_col(), 1) << "case=" << c.name;
    }
}

TEST(LockPage, LogoStaysInItsArea) {
    test::VtermPage page;
    page.feed(test::lock_page_bytes(15, 50, 20));
    const std::string blank80(80, ' ');
    EXPECT_EQ(page.text(1, 1, 80), blank80);
    EXPECT_EQ(page.text(22, 1, 80), blank80);
    for (int row = 2; row <= 13; ++row) {
        EXPECT_EQ(page.text(row, 1, 12), std::string(12, ' ')) << "case=row " << row;
        EXPECT_EQ(page.text(row, 68, 13), std::string(13, ' ')) << "case=row " << row;
    }
    EXPECT_EQ(page.text(3, 29, 1), "M");
    EXPECT_NE(page.text(8, 13, 55), std::string(55, ' '));
}

}  // namespace
