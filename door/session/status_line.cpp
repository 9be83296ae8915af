// The two-row status line on the local screen: the caller's data, or the
// sysop-key help. Written straight into screen memory; the caller never sees it.
#include <cstdio>
#include <cstring>

#include "door/io/screen.h"
#include "door/session/door.h"

namespace {

constexpr int status_attr = 0x70;  // black on light grey

// Each text stays on its own row: whatever passes column 80 is not drawn.
void put(int row, int col, const char* text) {
    char cut[81] = {};
    std::snprintf(cut, sizeof cut, "%.*s", 81 - col, text);
    if (cut[0] != '\0') screen_put_string(row, col, cut);
}

void caller_view() {
    const DoorSessionData& s = DoorSession;
    put(24, 2, s.user_name);
    int title_col = 40 - int(std::strlen(s.program_title)) / 2;
    put(24, title_col < 1 ? 1 : title_col, s.program_title);
    std::snprintf(kit::line_buf, sizeof kit::line_buf, "Time On  : %3d", door_minutes_on());
    put(24, 66, kit::line_buf);
    std::snprintf(kit::line_buf, sizeof kit::line_buf, "Security Level: %d", s.security_level);
    put(25, 2, kit::line_buf);
    put(25, 33, "[HOME] For Help");
    if (s.baud == 0)
        std::snprintf(kit::line_buf, sizeof kit::line_buf, "(LOCAL)");
    else
        std::snprintf(kit::line_buf, sizeof kit::line_buf, "(%ld%s)", long(s.baud),
                      s.fossil == 1 ? "F" : "");
    put(25, 55 - int(std::strlen(kit::line_buf)) / 2, kit::line_buf);
    std::snprintf(kit::line_buf, sizeof kit::line_buf, "Time Left: %3d",
                  s.time_limit - door_minutes_on());
    put(25, 66, kit::line_buf);
}

void help_view() {
    put(24, 2, "[F6] Take 5 Minutes");
    put(24, 30, "[ALT]+[D] Drop To DOS");
    put(24, 65, "[F9] Quit Door");
    put(25, 2, "[F7] Give 5 Minutes");
    put(25, 30, "[F10] Chat Mode");
}

// The I/O kit redraws the status line through this hook after it scrolled or
// cleared over it; set before any output, whichever kit part runs first.
[[maybe_unused]] const bool repaint_hooked = (kit::status_line_repaint = door_status_line, true);

}  // namespace

void door_status_line() {
    if (DoorSession.status_enabled == 0) return;
    cursor_hide();
    int row = cursor_row();
    int col = cursor_col();
    screen_fill(24, 1, 25, 80, ' ', status_attr);
    if (DoorSession.status_help == 0)
        caller_view();
    else
        help_view();
    cursor_move(row, col);
    cursor_show();
}
