// Replays a saved local screen image to the caller, a row at a time.
#include "door/session/screen_replay.h"

#include <cstring>

#include "door/io/output.h"

namespace kit {

namespace {
// A row of 80 cells, each with an SGR sequence of at most 14 bytes before it.
constexpr int row_bytes = 80 * 15;
}  // namespace

void replay_screen(const uint8_t* image, bool colour) {
    int last_attr = 0;
    char sgr[16] = {};
    char row_text[row_bytes];
    for (int row = 1; row <= 23; ++row) {
        int cells = row == 23 ? 78 : 80;
        int used = 0;
        for (int col = 1; col <= cells; ++col) {
            const uint8_t* cell = image + ((row - 1) * 80 + (col - 1)) * 2;
            if (colour && cell[1] != last_attr) {
                last_attr = cell[1];
                size_t n = std::strlen(kit::attr_to_sgr(last_attr, sgr));
                std::memcpy(row_text + used, sgr, n);
                used += int(n);
            }
            row_text[used++] = char(cell[0]);
        }
        door_write(row_text, used);
    }
}

}  // namespace kit
