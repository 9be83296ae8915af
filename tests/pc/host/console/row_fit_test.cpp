// A terminal one row short of the page (80x24) or shorter: blank rows are
// left out first, the lowest first, then the top rows; the cursor's row and
// every row with text in it stay while there is a blank one to leave out.
#include <gtest/gtest.h>

#include <string>

#include "pc/host/console/row_fit.h"

namespace {

using pc::TextPage;

// Rows given as text ('.' for a blank row), the rest blank.
TextPage page_of(const std::string& rows, int cursor_row) {
    TextPage p;
    for (auto& c : p.cells) c = 0x0720;
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r] != '.') p.cells[r * 80] = uint16_t(0x0700 | uint8_t(rows[r]));
    p.cursor.row = uint8_t(cursor_row);
    return p;
}

// The page rows shown, as the text of `rows`, top to bottom.
std::string shown(const TextPage& p, const std::string& rows, int terminal_rows) {
    pc::RowFit fit = pc::fit_rows(p, terminal_rows);
    std::string out(size_t(fit.shown), '?');
    for (size_t r = 0; r < rows.size(); ++r)
        if (fit.screen_row[r] >= 0) out[size_t(fit.screen_row[r])] = rows[r];
    return out;
}

TEST(RowFit, BlankRowsGoFirstThenTheTopRows) {
    struct Case {
        const char* name;
        std::string rows;  // 25 rows
        int cursor_row;
        int terminal_rows;
        std::string shown;
    } cases[] = {
        // Chat: the sysop's window, the divider, the caller's window, two blank
        // rows, the two status rows.
        {"chat at 80x24", "ab........-c...........ST", 1, 24, "ab........-c..........ST"},
        {"full page at 80x24", "abcdefghijklmnopqrstuvwxy", 24, 24, "bcdefghijklmnopqrstuvwxy"},
        {"the cursor's blank row stays", "abcdefghijklmnopqrstuvw.y", 23, 24,
         "bcdefghijklmnopqrstuvw.y"},
        {"80x25 shows all", "abcdefghijklmnopqrstuvwxy", 0, 25, "abcdefghijklmnopqrstuvwxy"},
        {"taller shows all", "abcdefghijklmnopqrstuvwxy", 0, 50, "abcdefghijklmnopqrstuvwxy"},
        {"two blanks at 80x22", "a.b.cdefghijklmnopqrstuvw", 0, 22, "bcdefghijklmnopqrstuvw"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.rows.size(), 25u) << "case=" << c.name;
        EXPECT_EQ(shown(page_of(c.rows, c.cursor_row), c.rows, c.terminal_rows), c.shown)
            << "case=" << c.name;
    }
}

TEST(RowFit, AColouredRowIsNotBlank) {
    std::string rows = "abcdefghijklmnopqrstuvwx.";
    TextPage p = page_of(rows, 0);
    p.cells[24 * 80 + 5] = 0x1720;  // a blue bar with no text
    EXPECT_EQ(shown(p, rows, 24), "bcdefghijklmnopqrstuvwx.");
}

}  // namespace
