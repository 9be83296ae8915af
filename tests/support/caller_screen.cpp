#include "support/caller_screen.h"

#include <vterm.h>

#include "pc/host/cp437.h"

namespace test {

CallerScreen::CallerScreen(int rows, int cols)
    : vt_(vterm_new(rows, cols)), cols_(cols) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

CallerScreen::~CallerScreen() { vterm_free(vt_); }

void CallerScreen::feed(const std::string& cp437) {
    std::string utf8;
    for (unsigned char c : cp437) {
        if (c < 0x20 || c == 0x7F) {
            utf8 += char(c);
        } else {
            char buf[4];
            utf8.append(buf, pc::utf8_encode(pc::cp437_to_unicode[c], buf));
        }
    }
    vterm_input_write(vt_, utf8.data(), utf8.size());
}

std::string CallerScreen::row_text(int row) const {
    std::string out;
    size_t keep = 0;
    for (int col = 0; col < cols_; ++col) {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &c);
        char32_t u = c.chars[0] ? char32_t(c.chars[0]) : U' ';
        char buf[4];
        out.append(buf, pc::utf8_encode(u, buf));
        if (u != U' ') keep = out.size();
    }
    out.resize(keep);
    return out;
}

CallerScreen::Cell CallerScreen::cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    Cell out;
    out.bold = c.attrs.bold;
    out.blink = c.attrs.blink;
    if (VTERM_COLOR_IS_INDEXED(&c.fg)) out.fg = c.fg.indexed.idx;
    if (VTERM_COLOR_IS_INDEXED(&c.bg)) out.bg = c.bg.indexed.idx;
    if (VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) out.fg = 7;
    if (VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) out.bg = 0;
    return out;
}

int CallerScreen::cursor_row() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.row + 1;
}

int CallerScreen::cursor_col() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.col + 1;
}

}  // namespace test
