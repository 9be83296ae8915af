// MIRWAY22.CFG: line 2 the BBS directory, line 6 the lock minutes, line 7 the threshold.
#include <cstring>

#include "bbsdata/datafile.h"
#include "door/session/kit.h"
#include "lock/lock.h"
#include "lock/messages.h"

namespace lock {

bool lock_dir_of(const NumberedLine& line, char* dir) {
    size_t n = std::strlen(line.text);
    if (n > 0 && line.text[n - 1] == '\n') --n;
    // An empty line gets one too and so names the current drive's root; C:\BBS counts 6 + 1 + 8 =
    // 15 characters.
    bool needs_backslash = n == 0 || line.text[n - 1] != '\\';
    size_t with_door_sys = n + (needs_backslash ? 1 : 0) + std::strlen("DOOR.SYS");
    // Tested before the copy, so dir is untouched on failure and otherwise holds at most 72
    // characters and a NUL.
    if (line.cut || with_door_sys > size_t(line_chars)) return false;
    std::memcpy(dir, line.text, n);
    if (needs_backslash) dir[n++] = '\\';
    dir[n] = '\0';
    return true;
}

void read_lock_dir() {
    char dir[line_chars + 1] = {};
    if (!lock_dir_of(read_numbered_line(messages::config_file, 2, messages::lock_dir), dir))
        kit::fatal("%s", messages::lock_dir_too_long);
    std::strcpy(main_dir, dir);
    std::strcpy(node_dir, dir);
    std::strcpy(door_sys_path, dir);
    // Fits because lock_dir_of has already counted DOOR.SYS within the 80 characters.
    std::strcat(door_sys_path, "DOOR.SYS");
}

int16_t read_lock_minutes() {
    return kit::low16(
        kit::number(read_numbered_line(messages::config_file, 6, messages::lock_minutes).text));
}

// The value passes through kit::low16 before it widens to the 32 bits decide_lock compares.
int32_t read_exempt_percent() {
    return kit::low16(
        kit::number(read_numbered_line(messages::config_file, 7, messages::exempt_percent).text));
}

}  // namespace lock
