#pragma once
// One text page as a console draws it: the cells, the mode, the cursor and
// the bells rung. The local console takes it from the video adapter; an
// attached console gets it in frames from the program.
#include <array>
#include <cstdint>

#include "pc/models/bios/video.h"

namespace pc {

struct TextPage {
    static constexpr int cell_count = video::rows * video::columns;
    // Row by row, mode_columns() cells to a row: character low, attribute high.
    std::array<uint16_t, cell_count> cells{};
    uint8_t mode = 3;
    bool display_enabled = true;
    Cursor cursor;
    uint32_t bells = 0;
    // Count of changes to the mode and cursor: the renderer redraws on a change.
    uint64_t generation = 0;

    int mode_columns() const { return mode <= 1 ? 40 : 80; }
    bool mono() const { return mode == 7; }
};

// The visible page of a video adapter.
TextPage text_page_of(const Video& video, const Memory& memory);

}  // namespace pc
