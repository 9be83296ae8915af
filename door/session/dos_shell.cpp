// ALT+D: the sysop drops to the command interpreter; afterwards the local
// screen, colours, cursor, drive and directory are put back and the caller's
// screen is redrawn.
#include <cstdio>

#include "door/io/output.h"
#include "door/io/screen.h"
#include "door/session/door.h"
#include "door/session/screen_replay.h"
#include "pc/core/pc.h"
#include "pc/models/dos/process.h"

namespace {

constexpr char shell_banner[] = "Type EXIT to return to the door.....\n";
constexpr size_t dir_max = 80;

}  // namespace

void door_dos_shell() {
    int fg = door_current_fg();
    int bg = door_current_bg();
    int col = cursor_col();
    int row = cursor_row();
    screen_save(1, 1, 25, 80, kit::dos_screen);
    door_set_color(14, 0);
    door_printf("\nYour sysop has dropped to DOS.....\n");

    pc::Regs in{}, out{};
    in.h.ah = 0x19;  // INT 21h 19h: current drive
    pc::int86(0x21, &in, &out);
    int drive = out.h.al;
    // A directory too long to remember is left as the shell leaves it.
    char dir[dir_max + 1] = {};
    bool have_dir = pc::dos::get_current_dir(dir, sizeof dir);

    screen_fill(1, 1, 25, 80, ' ', 7);
    cursor_move(1, 1);
    if (DoorSession.dos_shell_hook) {
        pc::con_printf("%s", shell_banner);
        DoorSession.dos_shell_hook();
    } else {
        // The banner goes to the terminal once it is back in its own modes.
        pc::dos::run_command_interpreter(shell_banner);
    }

    in.h.ah = 0x0E;  // INT 21h 0Eh: select drive
    in.h.dl = uint8_t(drive);
    pc::int86(0x21, &in, &out);
    if (have_dir) {
        char path[dir_max + 2] = {};
        std::snprintf(path, sizeof path, "\\%s", dir);
        pc::dos::set_current_dir(path);
    }

    screen_restore(1, 1, 25, 80, kit::dos_screen);
    cursor_move(row, col);
    door_clear_screen();
    kit::replay_screen(kit::dos_screen, DoorSession.ansi == 1);
    door_set_color(fg, bg);
    door_puts(" \b");
    door_goto_xy(col, row);
}
