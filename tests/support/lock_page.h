#pragma once
// What a caller sees of the built-in lock screen on rows 13-23: texts at their
// columns and colours (IBM 0-15), for any screen that can be read back.
#include <string>
#include <vector>

#include "support/caller_screen.h"

namespace test {

struct PageText {
    int row = 0;
    int col = 0;
    std::string text;
    int colour = -1;  // foreground of the first cell
};

// The built-in screen's bytes as the caller receives them for lock minutes 15,
// threshold 50 and percentage 20: the golden file tests/lock/golden/lock_page.bin.
std::string lock_page_golden();
// The lock screen's rows 13-23 for the given numbers.
std::vector<PageText> lock_page_texts(int minutes, int threshold, int percent);
// The first text that differs, as "row R col C: got ..." ; empty when all match.
std::string lock_page_mismatch(const CallerScreen& page, int minutes, int threshold, int percent);

}  // namespace test
