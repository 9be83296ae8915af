// The local screen: cells straight into video memory, BIOS calls for the
// mode, the cursor and the keyboard, boxes and pop-up windows.
#include "door/io/screen.h"

#include <cstring>
#include <new>

#include "pc/core/pc.h"

namespace {

using pc::Regs;

// Rows and columns are counted from 1 here, with both ends of a range included; the page in memory
// is counted from 0.
constexpr int screen_rows = 25;
constexpr int screen_cols = 80;
constexpr int row_bytes = screen_cols * 2;

// CGA registers and the BIOS's copy of the mode control register.
constexpr uint16_t cga_mode_port = 0x3D8;
constexpr uint16_t cga_status_port = 0x3DA;
constexpr uint8_t cga_display_off = 0x25;
constexpr uint8_t status_display_inactive = 0x01;
constexpr uint8_t status_vertical_retrace = 0x08;
constexpr uint16_t bda_segment = 0x0040;
constexpr uint16_t bda_crt_mode_reg = 0x0065;

constexpr uint16_t colour_segment = 0xB800;
constexpr uint16_t mono_segment = 0xB000;
// Bit 6 of the flags register. INT 16h function 01h sets it when no key is waiting.
constexpr uint16_t zero_flag = 0x0040;

// screen_init picks this segment and direct_write together, and the cell reads and writes below
// depend on both.
uint16_t video_segment = colour_segment;
int16_t direct_write = 1;
// -1 in both means no shape has been recorded since screen_init; see save_cursor_shape.
int16_t saved_start_line = -1;
int16_t saved_end_line = -1;

// Frame characters: top-left, top-right, bottom-left, bottom-right, horizontal, vertical.
struct BoxChars {
    uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr BoxChars single_box{218, 191, 192, 217, 196, 179};
constexpr BoxChars double_box{201, 187, 200, 188, 205, 186};

// A single cell counts as a valid rectangle. Passing this test bounds a row at 160 bytes, which
// fill_cells relies on for its buffer, and keeps offsets inside the page.
bool rect_valid(int top, int left, int bottom, int right) {
    return top >= 1 && top <= bottom && bottom <= screen_rows && left >= 1 && left <= right &&
           right <= screen_cols;
}

// Two bytes a cell, no range check: row 2, column 3 gives 160 + 4 = 164, and the last cell, row
// 25, column 80, starts at 3998.
uint16_t cell_offset(int row, int col) { return uint16_t((row - 1) * row_bytes + (col - 1) * 2); }

Regs video_call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r{};
    r.x.ax = ax;
    r.x.bx = bx;
    r.x.cx = cx;
    r.x.dx = dx;
    pc::int86(0x10, &r, &r);
    return r;
}

// Spins on the CGA status port until `bit` reads as `set`.
void wait_status(uint8_t bit, bool set) {
    while (((pc::inp(cga_status_port) & bit) != 0) != set) {
    }
}

// A block operation on a CGA: switched off for the whole copy, from one
// vertical retrace, so no snow shows.
void block_begin() {
    // Once this has run, each way out must pass through block_end, or a CGA display stays off.
    if (direct_write) return;
    wait_status(status_vertical_retrace, true);
    pc::outp(cga_mode_port, cga_display_off);
}

void block_end() {
    if (direct_write) return;
    // The mode control port can't be read back, so the value to restore comes from the BIOS's
    // copy.
    pc::outp(cga_mode_port, pc::peekb(bda_segment, bda_crt_mode_reg));
}

// One cell's write on a CGA: with interrupts off, at the start of a
// horizontal retrace (the display goes inactive again), so no snow shows.
template <typename Write>
void cell_write(Write write) {
    if (direct_write) {
        write();
        return;
    }
    // An interrupt between the wait and the write could push the write past the short retrace.
    pc::disable();
    // Waiting for the active display first means the next wait catches the start of a retrace, not
    // the tail of one already under way.
    wait_status(status_display_inactive, false);
    wait_status(status_display_inactive, true);
    write();
    pc::enable();
}

// The low byte of the word lands on the even address as the character, the high byte after it as
// the attribute.
void write_cell_word(uint16_t off, uint16_t word) {
    cell_write([&] { pc::poke(video_segment, off, word); });
}

void write_char_only(uint16_t off, uint8_t ch) {
    // Only the even byte is stored, so the cell keeps the colours it had.
    cell_write([&] { pc::pokeb(video_segment, off, ch); });
}

// Rows are written whole, one string move each.
void fill_cells(int top, int left, int bottom, int right, int ch, int attr) {
    // Holds one full row; the caller must have checked the rectangle.
    uint8_t row_cells[row_bytes];
    size_t width = size_t(right - left + 1) * 2;
    for (size_t i = 0; i < width; i += 2) {
        row_cells[i] = uint8_t(ch);
        row_cells[i + 1] = uint8_t(attr);
    }
    for (int row = top; row <= bottom; ++row)
        pc::poke_block(video_segment, cell_offset(row, left), row_cells, width);
}

void save_cursor_shape() {
    // Only the first call records the shape. A later one might read the hidden cursor and lose the
    // real lines.
    if (saved_start_line != -1 || saved_end_line != -1) return;
    Regs r = video_call(0x0300);
    saved_start_line = r.h.ch;
    saved_end_line = r.h.cl;
}

}  // namespace

void screen_init() {
    saved_start_line = saved_end_line = -1;
    Regs r = video_call(0x0F00);
    // The 80-column text modes 2, 3 and 7 are kept; any other is switched to mode 3, because the
    // offsets assume 160 bytes a row.
    if (r.h.al != 2 && r.h.al != 3 && r.h.al != 7) video_call(0x0003);
    // Page 0 is made the active one, since offsets start at the beginning of the segment.
    video_call(0x0500);
    // An EGA or VGA BIOS replaces BL with its memory size code, 0 to 3. An older BIOS ignores the
    // call and leaves the 10h passed in.
    Regs ega = video_call(0x1200, 0x0010);
    // Read again, because the mode may just have been changed.
    r = video_call(0x0F00);
    if (ega.h.bl == 0x10) {
        // No EGA or VGA BIOS: a monochrome adapter in mode 7, else a CGA.
        if (r.h.al == 7) {
            video_segment = mono_segment;
        } else {
            video_segment = colour_segment;
            direct_write = 0;
        }
    } else {
        // Mode 7 keeps its text at B000h on an EGA or VGA too.
        video_segment = r.h.al == 7 ? mono_segment : colour_segment;
        direct_write = 1;
    }
}

void screen_fill(int top, int left, int bottom, int right, int ch, int attr) {
    // A rectangle that is partly off the screen is refused whole, not clipped.
    if (!rect_valid(top, left, bottom, right)) return;
    block_begin();
    fill_cells(top, left, bottom, right, ch, attr);
    block_end();
}

void screen_put_cell(int row, int col, int ch, int attr) {
    if (row < 1 || row > screen_rows || col < 1 || col > screen_cols) return;
    // Both values are cut to a byte: attribute 1Fh with 'A' (41h) makes the word 1F41h.
    write_cell_word(cell_offset(row, col), uint16_t((attr & 0xFF) << 8 | (ch & 0xFF)));
}

// The cells go out row by row without padding, so dest needs rows x columns x 2 bytes: 12 for 2
// rows of 3. When the rectangle is refused, dest is left untouched.
void screen_save(int top, int left, int bottom, int right, void* dest) {
    if (!rect_valid(top, left, bottom, right) || !dest) return;
    auto* out = static_cast<uint8_t*>(dest);
    size_t width = size_t(right - left + 1) * 2;
    block_begin();
    for (int row = top; row <= bottom; ++row, out += width)
        pc::peek_block(video_segment, cell_offset(row, left), out, width);
    block_end();
}

// src must hold a rectangle of the same size in the layout screen_save writes.
void screen_restore(int top, int left, int bottom, int right, const void* src) {
    if (!rect_valid(top, left, bottom, right) || !src) return;
    auto* in = static_cast<const uint8_t*>(src);
    size_t width = size_t(right - left + 1) * 2;
    block_begin();
    for (int row = top; row <= bottom; ++row, in += width)
        pc::poke_block(video_segment, cell_offset(row, left), in, width);
    block_end();
}

void screen_move(int top, int left, int bottom, int right, int dest_row, int dest_col) {
    if (!rect_valid(top, left, bottom, right)) return;
    int dest_bottom = dest_row + (bottom - top);
    int dest_right = dest_col + (right - left);
    // The destination must fit completely too, otherwise nothing moves.
    if (!rect_valid(dest_row, dest_col, dest_bottom, dest_right)) return;
    size_t width = size_t(right - left + 1) * 2;
    int rows = bottom - top + 1;
    block_begin();
    // A move down or right copies from the last row back, so overlapping
    // rows are read before they are overwritten.
    bool backwards = cell_offset(dest_row, dest_col) > cell_offset(top, left);
    if (left == 1 && right == screen_cols) {
        // Whole rows lie end to end: one overlapping copy moves them all.
        pc::movedata(video_segment, cell_offset(top, 1), video_segment, cell_offset(dest_row, 1),
                     size_t(rows) * row_bytes);
        block_end();
        return;
    }
    for (int i = 0; i < rows; ++i) {
        // Moving rows 5-7 to row 6 takes k = 2, 1, 0: row 7 goes to 8, 6 to 7, then 5 to 6.
        int k = backwards ? rows - 1 - i : i;
        pc::movedata(video_segment, cell_offset(top + k, left), video_segment,
                     cell_offset(dest_row + k, dest_col), width);
    }
    block_end();
}

void screen_put_run(int row, int col, const uint8_t* chars, int count, int attr) {
    if (row < 1 || row > screen_rows || col < 1 || count < 1) return;
    // A run of 10 from column 78 is cut to 3 cells; from column 81 the count becomes 0 and nothing
    // is drawn.
    if (count > screen_cols + 1 - col) count = screen_cols + 1 - col;
    if (count < 1) return;  // col past the edge
    // On a CGA each cell waits for its own retrace, so the display is not switched off for a run
    // of text.
    if (!direct_write) {
        for (int i = 0; i < count; ++i) screen_put_cell(row, col + i, chars[i], attr);
        return;
    }
    uint8_t cells[row_bytes];
    for (int i = 0; i < count; ++i) {
        cells[2 * i] = chars[i];
        cells[2 * i + 1] = uint8_t(attr);
    }
    pc::poke_block(video_segment, cell_offset(row, col), cells, size_t(count) * 2);
}

// Writes characters only, over the attributes already there. Unlike screen_put_run, it wraps to
// column 1 of the next row instead of clipping.
void screen_put_string(int row, int col, const char* text) {
    if (!text || row < 1 || row > screen_rows) return;
    if (col < 1) col = 1;
    if (col > screen_cols) return;
    for (const char* p = text; *p; ++p) {
        write_char_only(cell_offset(row, col), uint8_t(*p));
        if (++col > screen_cols) {
            col = 1;
            // The page ends at row 25, column 80: the rest is not drawn.
            if (++row > screen_rows) return;
        }
    }
}

void screen_center(int row, int col, const char* text) {
    if (!text) return;
    // Five characters around column 40 start at 38 and fill 38 to 42. A start left of the screen
    // becomes column 1; text too long on the right wraps.
    int start = col - int(std::strlen(text) / 2);
    screen_put_string(row, start < 1 ? 1 : start, text);
}

void screen_box(int top, int left, int bottom, int right, int single_line, int attr) {
    // At least 3 rows and 2 columns, so each side has a cell between its corners. With exactly 2
    // columns the horizontal edges are skipped below.
    if (!rect_valid(top, left, bottom, right) || bottom - top < 2 || right - left < 1) return;
    const BoxChars& b = single_line ? single_box : double_box;
    screen_put_cell(top, left, b.top_left, attr);
    if (right - left >= 2) screen_fill(top, left + 1, top, right - 1, b.horizontal, attr);
    screen_put_cell(top, right, b.top_right, attr);
    screen_fill(top + 1, left, bottom - 1, left, b.vertical, attr);
    screen_fill(top + 1, right, bottom - 1, right, b.vertical, attr);
    screen_put_cell(bottom, left, b.bottom_left, attr);
    if (right - left >= 2) screen_fill(bottom, left + 1, bottom, right - 1, b.horizontal, attr);
    screen_put_cell(bottom, right, b.bottom_right, attr);
}

bool screen_writes_direct() { return direct_write != 0; }

int screen_is_color() {
    uint8_t mode = video_call(0x0F00).h.al;
    // Modes 0, 2 and 7 count as monochrome, and any other as colour.
    return mode == 0 || mode == 2 || mode == 7 ? 0 : 1;
}

void cursor_move(int row, int col) {
    // The BIOS counts from 0, with the row in DH and the column in DL; BH = 0 selects page 0.
    video_call(0x0200, 0x0000, 0, uint16_t(((row - 1) & 0xFF) << 8 | ((col - 1) & 0xFF)));
}

int cursor_row() { return video_call(0x0300).h.dh + 1; }
int cursor_col() { return video_call(0x0300).h.dl + 1; }
// Bit 5 of the start line hides the cursor, which is what cursor_hide sets with 2000h.
int cursor_visible() { return video_call(0x0300).h.ch < 0x20 ? 1 : 0; }

void cursor_hide() {
    // The shape has to be recorded before the next call overwrites it, or cursor_show would have
    // nothing to bring back.
    save_cursor_shape();
    video_call(0x0100, 0, 0x2000);
}

void cursor_show() {
    save_cursor_shape();
    video_call(0x0100, 0, uint16_t((saved_start_line & 0xFF) << 8 | (saved_end_line & 0xFF)));
}

void cursor_set_shape(int start_line, int end_line) {
    // Replaces any recorded shape, so later hides and shows use this one; the cursor also becomes
    // visible.
    saved_start_line = int16_t(start_line);
    saved_end_line = int16_t(end_line);
    cursor_show();
}

// Function 01h only looks: the key stays in the BIOS buffer for key_read.
int key_pressed() {
    Regs r{};
    r.h.ah = 0x01;
    pc::int86(0x16, &r, &r);
    return (r.x.flags & zero_flag) ? 0 : 1;
}

int key_read() {
    while (!key_pressed()) {
    }
    Regs r{};
    r.h.ah = 0x00;
    pc::int86(0x16, &r, &r);
    // AL is 0 for keys without a character, and those return 256 plus the scan code: F1, scan code
    // 59, gives 315. Other keys return their character code, below 256.
    if (r.h.al != 0) return r.h.al;
    return 256 + r.h.ah;
}

void window_draw(int top, int left, int bottom, int right, int attr, int style) {
    // The fill goes first, since it covers the edge cells where the frame is then drawn. In the
    // low two bits of style, 0 gives a double frame, 1 or 3 a single one, and 2 none.
    screen_fill(top, left, bottom, right, ' ', attr);
    if ((style & 3) != 2) screen_box(top, left, bottom, right, style & 3, attr);
}

// The caller owns the result and gives it back through window_close. Overlapping windows must be
// closed in reverse order, because each holds the cells that were on screen when it opened. With
// attr 0 the area is saved but not drawn, and style stays 0.
Window* window_open(int top, int left, int bottom, int right, int attr, int style) {
    auto* w = new (std::nothrow) Window{};
    if (!w) {
        pc::con_printf("Not enough memory to open window\n");
        pc::exit(1);
    }
    w->top = int16_t(top);
    w->left = int16_t(left);
    w->bottom = int16_t(bottom);
    w->right = int16_t(right);
    w->attribute = int16_t(attr);
    if (attr != 0) w->style = int16_t(style);
    size_t cells = rect_valid(top, left, bottom, right)
                       ? size_t(bottom - top + 1) * size_t(right - left + 1)
                       : 0;
    // A refused rectangle gives 0 cells and a 1-byte buffer; screen_save and screen_restore refuse
    // the same rectangle, so that buffer is never used for cells.
    w->saved = new (std::nothrow) uint8_t[cells * 2 + 1];
    if (!w->saved) {
        delete w;
        pc::con_printf("Not enough memory to open window\n");
        pc::exit(1);
    }
    // Must come before window_draw, or the saved cells would be the window's own.
    screen_save(top, left, bottom, right, w->saved);
    if (attr != 0) window_draw(top, left, bottom, right, attr, style);
    // Position and visibility are read before the cursor is hidden and moved, so window_close can
    // put them back.
    w->cursor_row = int16_t(cursor_row());
    w->cursor_col = int16_t(cursor_col());
    w->cursor_was_visible = int16_t(cursor_visible());
    if (w->cursor_was_visible) cursor_hide();
    cursor_move(top, left);
    return w;
}

// Always returns null, so a caller can clear its pointer in the same statement. A null window is
// accepted and changes nothing.
Window* window_close(Window* w) {
    if (!w) return nullptr;
    screen_restore(w->top, w->left, w->bottom, w->right, w->saved);
    cursor_move(w->cursor_row, w->cursor_col);
    // A cursor that was already hidden when the window opened stays hidden.
    if (w->cursor_was_visible) cursor_show();
    delete[] w->saved;
    delete w;
    return nullptr;
}
