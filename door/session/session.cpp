// The kit's working storage, alive for the whole run.
#include "door/session/door.h"

namespace kit {

uint8_t dos_screen[25 * 80 * 2] = {};
uint8_t chat_screen[25 * 80 * 2] = {};
uint8_t chat_scroll[4 * 80 * 2] = {};
char file_name[256] = {};
char line_buf[256] = {};
FILE* drop_file = nullptr;

}  // namespace kit
