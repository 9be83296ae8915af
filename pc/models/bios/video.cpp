/*
 * Models a text-mode display adapter behind INT 10h and the CGA ports. The characters live in
 * machine memory, while mode, page and cursor live in Video. Operations that change this state
 * raise generation_ so a renderer can notice, and the INT 10h ones also copy it to the BIOS data
 * area through sync_bda. install_video has to run before video_adapter is called.
 */
#include "pc/models/bios/video.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace pc {

namespace {
constexpr uint16_t blank_cell = 0x0720;  // space, grey on black

bool is_text_mode(uint8_t mode) { return mode <= 3 || mode == 7; }

// What the BIOS writes to 3D8h for each text mode.
uint8_t mode_register_for(uint8_t mode) {
    using namespace video::mode_reg;
    // Mode 3 gives 08h + 20h + 01h = 29h, and mode 2 adds the mono signal for 2Dh.
    uint8_t v = video_enable | blink_enable;
    if (mode == 2 || mode == 3 || mode == 7) v |= hires_text;
    if (mode == 0 || mode == 2) v |= mono_signal;
    return v;
}
}  // namespace

// Goes through set_mode so that registers, text memory and BIOS data area agree from the start. An
// MDA must begin in mode 7, the only one set_mode accepts for it.
Video::Video(Machine& m, Adapter adapter) : m_(m), adapter_(adapter) {
    set_mode(adapter == Adapter::mda ? 7 : 3, true);
}

// Pages are 4096 bytes apart in 80 columns and 2048 in 40, so page 2 starts at BA000h in mode 3
// and at B9000h in mode 1.
uint32_t Video::text_base() const {
    if (mode_ == 7) return linear(video::mono_segment, 0);
    uint32_t page_size = mode_columns() == 40 ? video::page_bytes / 2 : video::page_bytes;
    return linear(video::colour_segment, 0) + page_ * page_size;
}

// A mode the adapter lacks is ignored and leaves everything as it was. Otherwise page and cursor
// go back to their defaults even when the memory is kept.
void Video::set_mode(uint8_t mode, bool clear) {
    bool supported = adapter_ == Adapter::mda   ? mode == 7
                     : adapter_ == Adapter::cga ? mode <= 3
                                                : is_text_mode(mode);
    if (!supported) return;
    mode_ = mode;
    page_ = 0;
    cursor_ = Cursor{};
    if (mode == 7) cursor_.start_line = 11, cursor_.end_line = 12;
    mode_reg_ = mode_register_for(mode);
    if (clear) {
        uint32_t base =
            mode == 7 ? linear(video::mono_segment, 0) : linear(video::colour_segment, 0);
        // The whole window is blanked, not just page 0, so the other pages hold no old text. The
        // fill counts 16-bit cells, hence size / 2.
        uint32_t size = mode == 7 ? video::mono_window_bytes : video::colour_window_bytes;
        m_.memory.fill16(base, blank_cell, size / 2);
    }
    ++generation_;
    sync_bda();
}

void Video::set_page(uint8_t page) {
    // Eight 4096-byte pages exactly fill the 32 KB colour window; mode 7 has room for one page in
    // its 4 KB.
    if (page >= 8 || mode_ == 7) return;
    page_ = page;
    ++generation_;
    sync_bda();
}

void Video::set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    cursor_.start_line = start_line;
    cursor_.end_line = end_line;
    ++generation_;
    sync_bda();
}

void Video::set_cursor(uint8_t row, uint8_t col) {
    cursor_.row = row;
    cursor_.col = col;
    ++generation_;
    sync_bda();
}

// Rows are moved from the top down, so each one is copied before the next overwrites it.
void Video::scroll_page_up() {
    uint32_t base = text_base();
    uint32_t width = uint32_t(mode_columns()) * 2;
    for (int r = 1; r < video::rows; ++r)
        m_.memory.move(base + (r - 1) * width, base + r * width, width);
    for (uint32_t c = 0; c < width; c += 2)
        m_.memory.write16(base + (video::rows - 1) * width + c, blank_cell);
}

void Video::teletype(uint8_t ch) {
    int cols = mode_columns();
    // set_cursor stores whatever the program passes, so the position is clamped here to keep the
    // write inside the page: row 40 is treated as 24.
    int row = cursor_.row < video::rows ? cursor_.row : video::rows - 1;
    int col = cursor_.col < cols ? cursor_.col : cols - 1;
    auto line_feed = [&] {
        if (row == video::rows - 1) {
            scroll_page_up();
        } else {
            ++row;
        }
    };
    switch (ch) {
        case '\a': ++bells_; break;
        case '\b':
            if (col > 0) --col;
            break;
        case '\r': col = 0; break;
        case '\n': line_feed(); break;
        default:
            // Only the character byte is written; the cell keeps its attribute.
            m_.memory.write8(text_base() + uint32_t(row * cols + col) * 2, ch);
            // Wraps as soon as the last column is filled, so a character at row 24, column 79
            // scrolls the page at once.
            if (++col == cols) {
                col = 0;
                line_feed();
            }
    }
    set_cursor(uint8_t(row), uint8_t(col));
}

uint8_t Video::status_read() {
    // Retrace comes and goes as the status is read, so a program that waits
    // for either edge always sees it.
    ++status_reads_;
    // The two low counter bits give a cycle of four reads: 01h, 08h, 09h, 00h.
    uint8_t v = 0;
    if (status_reads_ & 1) v |= video::status::display_inactive;
    if (status_reads_ & 2) v |= video::status::vertical_retrace;
    return v;
}

// Leaves mode_ alone. The copy in the BIOS data area follows only at the next sync_bda.
void Video::mode_write(uint8_t value) {
    mode_reg_ = value;
    ++generation_;
}

// Writes one way: nothing in Video reads these cells back. Only the active page's cursor entry is
// updated, for page 2 at 454h (column) and 455h (row).
void Video::sync_bda() {
    Memory& mem = m_.memory;
    mem.write8(video::bda::mode, mode_);
    mem.write16(video::bda::columns, uint16_t(mode_columns()));
    mem.write8(video::bda::cursor_pos + page_ * 2, cursor_.col);
    mem.write8(video::bda::cursor_pos + page_ * 2 + 1, cursor_.row);
    mem.write8(video::bda::cursor_shape, cursor_.end_line);
    mem.write8(video::bda::cursor_shape + 1, cursor_.start_line);
    mem.write8(video::bda::active_page, page_);
    mem.write8(video::bda::crt_mode_reg, mode_reg_);
}

void install_video(Machine& m) {
    // The handlers and port entries below keep a reference or pointer to this Video, so it must
    // live as long as they can be called.
    Video& v = m.fit(std::make_unique<Video>(m, m.config.adapter));
    // INT 10h AH=00h: set mode (AL bit 7: keep the memory).
    m.set_function(0x10, 0x00, [&v](Regs& r) { v.set_mode(r.h.al & 0x7F, (r.h.al & 0x80) == 0); });
    // INT 10h AH=01h: cursor shape, CH start line, CL end line.
    m.set_function(0x10, 0x01, [&v](Regs& r) { v.set_cursor_shape(r.h.ch, r.h.cl); });
    // INT 10h AH=02h: cursor position, DH row, DL column (the shown page only).
    m.set_function(0x10, 0x02, [&v](Regs& r) {
        // Video has a single cursor, so a position meant for a hidden page is dropped rather than
        // moving the visible one.
        if (r.h.bh == v.page()) v.set_cursor(r.h.dh, r.h.dl);
    });
    // INT 10h AH=03h: cursor position and shape.
    m.set_function(0x10, 0x03, [&v](Regs& r) {
        Cursor c = v.cursor();
        r.h.dh = c.row;
        r.h.dl = c.col;
        r.h.ch = c.start_line;
        r.h.cl = c.end_line;
    });
    // INT 10h AH=05h: select the display page.
    m.set_function(0x10, 0x05, [&v](Regs& r) { v.set_page(r.h.al); });
    // INT 10h AH=0Eh: teletype output.
    m.set_function(0x10, 0x0E, [&v](Regs& r) { v.teletype(r.h.al); });
    // INT 10h AH=0Fh: current mode, columns, page.
    m.set_function(0x10, 0x0F, [&v](Regs& r) {
        r.h.al = v.mode();
        r.h.ah = uint8_t(v.mode_columns());
        r.h.bh = v.page();
    });
    // INT 10h AH=12h BL=10h: EGA information; without an EGA BIOS BL stays 10h.
    m.set_function(0x10, 0x12, [&v](Regs& r) {
        if (r.h.bl != 0x10 || !v.has_ega_bios()) return;
        r.h.bh = v.mode() == 7 ? 1 : 0;  // monochrome or colour
        r.h.bl = 3;                      // 256 KB
        r.h.ch = 0;
        r.h.cl = 9;
    });
    // An MDA has no CGA registers, so these ports are not mapped for it.
    if (m.config.adapter != Adapter::mda) {
        m.ports.map(PortRange{
            video::cga_mode_port, 1, &v, [](void*, uint16_t) -> uint8_t { return 0xFF; },
            [](void* d, uint16_t, uint8_t value) { static_cast<Video*>(d)->mode_write(value); }});
        m.ports.map(PortRange{
            video::cga_status_port, 1, &v,
            [](void* d, uint16_t) { return static_cast<Video*>(d)->status_read(); }, nullptr});
    }
}

Video& video_adapter(Machine& m) {
    Video* v = m.find<Video>();
    if (!v) {
        std::fprintf(stderr, "stand-in PC: the machine has no video adapter\n");
        std::abort();
    }
    return *v;
}

}  // namespace pc
