// Replays a saved local screen image to the caller through door_putc.
#include "door/session/screen_replay.h"

#include "door/io/output.h"

namespace kit {

void replay_screen(const uint8_t* image, bool colour) {
    int last_attr = 0;
    char sgr[16] = {};
    for (int row = 1; row <= 23; ++row) {
        int cells = row == 23 ? 78 : 80;
        for (int col = 1; col <= cells; ++col) {
            const uint8_t* cell = image + ((row - 1) * 80 + (col - 1)) * 2;
            if (colour && cell[1] != last_attr) {
                last_attr = cell[1];
                door_puts(attr_to_sgr(last_attr, sgr));
            }
            door_putc(cell[0]);
        }
    }
}

}  // namespace kit
