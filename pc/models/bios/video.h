#pragma once
// The video adapter as the BIOS and the program see it: the text window in
// memory (32 KB at B800h, 4 KB at B000h on a monochrome adapter), the mode,
// the active page, the cursor position and shape, and the CGA mode and status
// registers at 3D8h/3DAh. The renderer reads the page from here.
#include <cstdint>

#include "pc/core/config.h"
#include "pc/core/machine.h"

namespace pc {

namespace video {
constexpr uint16_t colour_segment = 0xB800;
constexpr uint16_t mono_segment = 0xB000;
constexpr uint32_t colour_window_bytes = 32 * 1024;
constexpr uint32_t mono_window_bytes = 4 * 1024;
constexpr int columns = 80;
constexpr int rows = 25;
constexpr uint32_t page_bytes = 4096;  // an 80x25 page, rounded as the BIOS does

constexpr uint16_t cga_mode_port = 0x3D8;
constexpr uint16_t cga_status_port = 0x3DA;

// Bits of the CGA mode control register (3D8h).
namespace mode_reg {
constexpr uint8_t hires_text = 0x01;  // 80 columns
constexpr uint8_t graphics = 0x02;
constexpr uint8_t mono_signal = 0x04;
constexpr uint8_t video_enable = 0x08;
constexpr uint8_t blink_enable = 0x20;
}  // namespace mode_reg

// Bits of the CGA status register (3DAh).
namespace status {
constexpr uint8_t display_inactive = 0x01;  // horizontal or vertical retrace
constexpr uint8_t vertical_retrace = 0x08;
}  // namespace status

// BIOS data area cells the video BIOS keeps.
namespace bda {
constexpr uint32_t mode = 0x449;
constexpr uint32_t columns = 0x44A;
constexpr uint32_t cursor_pos = 0x450;    // 8 pages, column then row
constexpr uint32_t cursor_shape = 0x460;  // end line, then start line
constexpr uint32_t active_page = 0x462;
constexpr uint32_t crt_mode_reg = 0x465;
}  // namespace bda

// Cursor start line with this bit set: the cursor is hidden.
constexpr uint8_t cursor_hidden = 0x20;
}  // namespace video

struct Cursor {
    uint8_t row = 0, col = 0;
    uint8_t start_line = 6, end_line = 7;
    bool visible() const { return (start_line & video::cursor_hidden) == 0; }
};

class Video : public Part {
public:
    Video(Machine& m, Adapter adapter);

    Adapter adapter() const { return adapter_; }
    bool has_ega_bios() const { return adapter_ == Adapter::ega || adapter_ == Adapter::vga; }
    uint8_t mode() const { return mode_; }
    uint8_t page() const { return page_; }
    int mode_columns() const { return mode_ <= 1 ? 40 : 80; }
    // Where the visible text lies: B000h in mode 7, else B800h plus the page.
    uint32_t text_base() const;
    Cursor cursor() const { return cursor_; }
    // False while the CGA display is switched off (3D8h video enable clear).
    bool display_enabled() const { return (mode_reg_ & video::mode_reg::video_enable) != 0; }

    // INT 10h operations.
    void set_mode(uint8_t mode, bool clear);
    void set_page(uint8_t page);
    void set_cursor_shape(uint8_t start_line, uint8_t end_line);
    void set_cursor(uint8_t row, uint8_t col);
    // Teletype output at the cursor, as DOS writes the CON device: CR, LF
    // (scrolling the page), backspace; every other byte is drawn.
    void teletype(uint8_t ch);

    // Count of changes to the mode, the cursor and the page layout; the
    // renderer compares it (and the cells) with what it drew last.
    uint64_t generation() const { return generation_; }
    // Bells rung through teletype output; the renderer sounds new ones.
    uint32_t bells() const { return bells_; }

    // The CGA registers: status (3DAh) and mode control (3D8h).
    uint8_t status_read();
    void mode_write(uint8_t value);

private:
    void sync_bda();
    void scroll_page_up();

    Machine& m_;
    Adapter adapter_ = Adapter::vga;
    uint8_t mode_ = 3;
    uint8_t page_ = 0;
    Cursor cursor_;
    uint8_t mode_reg_ = 0;
    uint32_t status_reads_ = 0;
    uint64_t generation_ = 0;
    uint32_t bells_ = 0;
};

// INT 10h functions, the CGA ports and the video state of a new machine.
void install_video(Machine& m);
// The machine's video adapter.
Video& video_adapter(Machine& m);

}  // namespace pc
