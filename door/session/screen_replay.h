#pragma once
// Sends a saved image of the local screen to the caller, as the drop to DOS
// and the chat put the caller's screen back.
#include <cstdint>

namespace kit {

// Rows 1-22 whole and the first 78 cells of row 23 (the last cells would
// scroll the caller's screen); with colour, an SGR sequence before each cell
// whose attribute differs from the one sent last (0 at first).
void replay_screen(const uint8_t* image, bool colour);

}  // namespace kit
