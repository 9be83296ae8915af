/*
 * Turns a door's output into a screen that tests can query by cell. Both line feeds go through
 * feed_line, which holds back an unfinished escape start in pending_, swaps the SCO cursor
 * sequences, converts CP437 where needed and passes the result to feed_utf8, the one place that
 * writes to libvterm. The readers then fetch cells from libvterm's screen layer, and the cursor
 * from its state layer, shifting from 1-based to 0-based positions and back. Colours are read
 * either as ANSI indexes or in IBM order.
 */
#include "support/caller_screen.h"

#include <vterm.h>

#include "pc/models/bios/cp437.h"

namespace test {

namespace {

// ANSI colour index to IBM order (red and blue swap places, as do cyan and brown).
constexpr int ibm_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An indexed colour of the 16 in IBM order, bright when asked; -1 otherwise.
int ibm_colour(const VTermColor& c, bool bright) {
    // An RGB colour has no place among the 16, so it also gives -1.
    if (!VTERM_COLOR_IS_INDEXED(&c)) return -1;
    int idx = c.indexed.idx;
    // Red is ANSI 1: 4 when plain, 12 when bright. Index 9, bright red by itself, gives 12 whether
    // or not bold is set.
    if (idx < 8) return ibm_of_ansi[idx] | (bright ? 8 : 0);
    if (idx < 16) return ibm_of_ansi[idx - 8] | 8;
    return -1;
}

// These bytes skip the CP437 table, which has glyphs for them: ESC, CR and LF must reach the
// terminal as controls to have any effect.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string utf8_of_cp437(const std::string& cp437) {
    std::string out;
    out.reserve(cp437.size() * 2);
    for (unsigned char c : cp437) {
        if (is_control(c)) {
            out += char(c);
        } else {
            char buf[4];
            out.append(buf, pc::utf8_encode(pc::cp437_to_unicode[c], buf));
        }
    }
    return out;
}

std::string cp437_to_utf8(unsigned char byte) { return utf8_of_cp437(std::string(1, char(byte))); }

unsigned char unicode_to_cp437(char32_t cp) {
    if (cp < 0x80) return static_cast<unsigned char>(cp);
    int b = pc::unicode_to_cp437(cp);
    return b < 0 ? 0 : static_cast<unsigned char>(b);
}

CallerScreen::CallerScreen(int rows, int cols) : vt_(vterm_new(rows, cols)), cols_(cols) {
    vterm_set_utf8(vt_, 1);
    // The screen belongs to vt_ and goes with it in vterm_free, so the destructor frees only vt_.
    // The reset is needed before the screen is first used.
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

CallerScreen::~CallerScreen() { vterm_free(vt_); }

void CallerScreen::feed(const std::string& cp437) { feed_line(cp437, true); }

void CallerScreen::feed_caller_utf8(const std::string& utf8) { feed_line(utf8, false); }

void CallerScreen::feed_line(const std::string& bytes, bool cp437) {
    std::string in = pending_ + bytes;
    pending_.clear();
    std::string out;
    size_t plain = 0;  // start of the bytes not yet converted
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\x1b') continue;
        // True when the input ends in a lone ESC or in ESC [, too short to tell what follows. The
        // tail waits for the next feed: ESC [ now and s later still becomes ESC 7. It also keeps
        // the look at i + 2 below inside the string.
        if (i + 2 >= in.size() && in.compare(i, std::string::npos, "\x1b[", in.size() - i) == 0) {
            pending_ = in.substr(i);
            in.resize(i);
            break;
        }
        if (in[i + 1] == '[' && (in[i + 2] == 's' || in[i + 2] == 'u')) {
            out += cp437 ? utf8_of_cp437(in.substr(plain, i - plain)) : in.substr(plain, i - plain);
            // The literals are split because a hex escape takes in all hex digits after it: the 7
            // or 8 would become part of the number.
            out += in[i + 2] == 's' ? "\x1b"
                                      "7"
                                    : "\x1b"
                                      "8";
            // With ESC at 4, i becomes 6 and plain 7, the first byte after the sequence; the
            // loop's own step then moves i there too.
            i += 2;
            plain = i + 1;
        }
    }
    out += cp437 ? utf8_of_cp437(in.substr(plain)) : in.substr(plain);
    feed_utf8(out);
}

void CallerScreen::feed_utf8(std::string_view utf8) {
    vterm_input_write(vt_, utf8.data(), utf8.size());
}

char32_t CallerScreen::code_point(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    return c.chars[0] ? char32_t(c.chars[0]) : U' ';
}

std::string CallerScreen::row_text(int row) const {
    std::string out;
    // Length in bytes up to the last character that is not a blank. Characters differ in UTF-8
    // length, so the cut cannot be worked out from the column.
    size_t keep = 0;
    for (int col = 1; col <= cols_; ++col) {
        char32_t u = code_point(row, col);
        char buf[4];
        out.append(buf, pc::utf8_encode(u, buf));
        if (u != U' ') keep = out.size();
    }
    out.resize(keep);
    return out;
}

std::string CallerScreen::text(int row, int col, int count) const {
    std::string out;
    for (int c = col; c < col + count; ++c) {
        unsigned char b = unicode_to_cp437(code_point(row, c));
        out += char(b ? b : '?');
    }
    return out;
}

CallerScreen::Cell CallerScreen::cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    Cell out;
    out.bold = c.attrs.bold;
    out.blink = c.attrs.blink;
    out.underline = c.attrs.underline != 0;
    if (VTERM_COLOR_IS_INDEXED(&c.fg)) out.fg = c.fg.indexed.idx;
    if (VTERM_COLOR_IS_INDEXED(&c.bg)) out.bg = c.bg.indexed.idx;
    // Defaults are settled last, so they win over any index read above.
    if (VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) out.fg = 7;
    if (VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) out.bg = 0;
    return out;
}

int CallerScreen::foreground(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    return ibm_colour(c.fg, c.attrs.bold);
}

int CallerScreen::background(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    return ibm_colour(c.bg, false);
}

int CallerScreen::attribute(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    // Bold is left out of the colour here and added once below, so that it also brightens the
    // default foreground: 7 becomes 15.
    int fg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? 7 : ibm_colour(c.fg, false);
    int bg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg) ? 0 : ibm_colour(c.bg, false);
    if (fg < 0 || bg < 0) return -1;
    // Bold ANSI 3 on ANSI 4 is IBM 6 on 1: 1 << 4 | 6 | 8 = 1Eh, yellow on blue.
    return (c.attrs.blink ? 0x80 : 0) | bg << 4 | fg | (c.attrs.bold ? 8 : 0);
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
