#include "pc/host/console/row_fit.h"

namespace pc {

namespace {

// Nothing to read on the row: spaces and NULs on a black background.
bool blank_row(const TextPage& page, int row) {
    int cols = page.mode_columns();
    for (int c = 0; c < cols; ++c) {
        uint16_t cell = page.cells[size_t(row * cols + c)];
        uint8_t ch = uint8_t(cell), background = uint8_t(cell >> 12) & 0x07;
        if ((ch != ' ' && ch != 0 && ch != 0xFF) || background != 0) return false;
    }
    return true;
}

}  // namespace

RowFit fit_rows(const TextPage& page, int terminal_rows) {
    std::array<bool, video::rows> out{};
    int to_drop = terminal_rows < video::rows ? video::rows - terminal_rows : 0;
    if (to_drop > video::rows) to_drop = video::rows;
    // The row with the cursor is where the program writes next: kept.
    int cursor_row = page.cursor.row;
    for (int r = video::rows - 1; r >= 0 && to_drop > 0; --r)
        if (r != cursor_row && blank_row(page, r)) {
            out[size_t(r)] = true;
            --to_drop;
        }
    for (int r = 0; r < video::rows && to_drop > 0; ++r)
        if (!out[size_t(r)]) {
            out[size_t(r)] = true;
            --to_drop;
        }
    RowFit fit;
    for (int r = 0; r < video::rows; ++r)
        fit.screen_row[size_t(r)] = out[size_t(r)] ? int8_t(-1) : int8_t(fit.shown++);
    return fit;
}

}  // namespace pc
