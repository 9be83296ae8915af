/*
 * Feeds terminal output to a libvterm screen and reports its cells in PC terms: CP437 bytes, IBM
 * colour numbers and positions counted from 1. Input of both kinds passes through feed_bytes,
 * which hands libvterm UTF-8 with two escape sequences rewritten. The reading methods convert the
 * other way, from code point to byte and from ANSI to IBM colour. An escape sequence cut off at
 * the end of one feed is kept for the next, so feeds must follow the order of the output.
 */
#include "vterm_page.h"

#include <vterm.h>

#include <array>

namespace test {

namespace {
// CP437 80h-FFh as Unicode; below 80h the bytes are ASCII and the controls
// go to the terminal as controls.
constexpr std::array<char32_t, 128> high_half = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Stops at three bytes, which covers the whole table above, as its values are all below 0x10000.
// 0x2591 becomes E2 96 91.
std::string utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

// ANSI colour index to IBM order (red and blue swap places, as do cyan and brown).
constexpr int ibm_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bold lifts the first eight colours to the bright half: ANSI 1 gives 4, or 12 when bold, the same
// as index 9. RGB colours and indices from 16 up have no IBM number and give -1.
int ibm_colour(const VTermColor& c, bool bold) {
    if (!VTERM_COLOR_IS_INDEXED(&c)) return -1;
    int idx = c.indexed.idx;
    if (idx < 8) return ibm_of_ansi[idx] | (bold ? 8 : 0);
    if (idx < 16) return ibm_of_ansi[idx - 8] | 8;
    return -1;
}
}  // namespace

std::string cp437_to_utf8(unsigned char byte) {
    return byte < 0x80 ? std::string(1, char(byte)) : utf8(high_half[byte - 0x80]);
}

// Searches the table backwards from value to position: 0x2591 stands at 48, so it gives 0xB0. A
// result of 0 also means that CP437 has no such character.
unsigned char unicode_to_cp437(char32_t cp) {
    if (cp < 0x80) return static_cast<unsigned char>(cp);
    for (size_t i = 0; i < high_half.size(); ++i)
        if (high_half[i] == cp) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

VtermPage::VtermPage(int rows, int cols) {
    vt_ = vterm_new(rows, cols);
    // feed_bytes always writes UTF-8, whichever feed was called.
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

// Frees the screen too, which belongs to the terminal.
VtermPage::~VtermPage() { vterm_free(vt_); }

void VtermPage::feed(const std::string& cp437) { feed_bytes(cp437, true); }

void VtermPage::feed_utf8(const std::string& utf8) { feed_bytes(utf8, false); }

void VtermPage::feed_bytes(const std::string& bytes, bool cp437) {
    // libvterm reads CSI s as DECSLRM (margins, cursor home), so the SCO save
    // and restore the door sends reach it as DECSC and DECRC; a sequence split
    // between two feeds waits in pending_.
    std::string in = pending_ + bytes;
    pending_.clear();
    std::string u;
    for (size_t i = 0; i < in.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        if (b == 0x1b) {
            // True only when the input ends in a lone ESC or in ESC [. Any other short tail goes
            // on, and since its second byte is not '[', the test below stops before it looks at a
            // third.
            if (i + 2 >= in.size() && in.compare(i, std::string::npos, std::string("\x1b[").substr(0, in.size() - i)) == 0) {
                pending_ = in.substr(i);
                break;
            }
            if (in[i + 1] == '[' && (in[i + 2] == 's' || in[i + 2] == 'u')) {
                // The literals are split because "\x1b7" would read the 7 as one more hex digit.
                // Only the bare forms are replaced; a sequence with parameters passes through
                // unchanged.
                u += in[i + 2] == 's' ? "\x1b" "7" : "\x1b" "8";
                // Two here and one from the loop skip all three bytes.
                i += 2;
                continue;
            }
        }
        if (cp437) u += cp437_to_utf8(b);
        else u += char(b);
    }
    vterm_input_write(vt_, u.data(), u.size());
}

std::string VtermPage::text(int row, int col, int count) const {
    std::string out;
    for (int c = col; c < col + count; ++c) {
        VTermScreenCell cell{};
        // libvterm counts rows and columns from 0.
        vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell);
        // A cell never written holds 0 and reads as a space.
        char32_t cp = cell.chars[0] ? cell.chars[0] : U' ';
        unsigned char b = unicode_to_cp437(cp);
        // A character outside CP437 shows as '?', so the result keeps one byte per cell.
        out += char(b ? b : '?');
    }
    return out;
}

int VtermPage::foreground(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return ibm_colour(cell.fg, cell.attrs.bold);
}

int VtermPage::background(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    // Bold brightens only the text, so a background reaches 8 to 15 through its own index alone.
    return ibm_colour(cell.bg, false);
}

int VtermPage::cursor_row() const {
    VTermPos p{};
    // The position is held by libvterm's state layer, not by the screen.
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.row + 1;
}

int VtermPage::cursor_col() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.col + 1;
}

}  // namespace test
