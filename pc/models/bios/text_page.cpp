/*
 * Copies the adapter's visible page into a snapshot; 40-column modes fill only the first 1000
 * cells, and a switched-off display returns early with every cell zero.
 */
#include "pc/models/bios/text_page.h"

namespace pc {

TextPage text_page_of(const Video& video, const Memory& memory) {
    TextPage page;
    page.mode = video.mode();
    page.display_enabled = video.display_enabled();
    page.cursor = video.cursor();
    page.bells = video.bells();
    page.generation = video.generation();
    if (!page.display_enabled) return page;
    int cols = video.mode_columns();
    uint32_t base = video.text_base();
    for (int i = 0; i < video::rows * cols; ++i)
        page.cells[size_t(i)] = memory.read16(base + uint32_t(i) * 2);
    return page;
}

}  // namespace pc
