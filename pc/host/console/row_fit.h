#pragma once
// Which rows of the page a terminal with fewer rows shows. Blank rows go
// first, the lowest of them first, then the oldest rows at the top: at 80x24
// a chat's first line and the status line both stay in sight.
#include <array>
#include <cstdint>

#include "pc/models/bios/text_page.h"

namespace pc {

struct RowFit {
    // The terminal row each page row is drawn on, -1 for a row left out.
    std::array<int8_t, video::rows> screen_row{};
    // The terminal rows used.
    int shown = 0;
};

RowFit fit_rows(const TextPage& page, int terminal_rows);

}  // namespace pc
