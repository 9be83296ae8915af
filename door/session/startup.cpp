// Start-up from the command line and the kit configuration file, the local
// logon, and the exit handler that puts the screen and the port back.
#include <cstdio>
#include <cstring>

#include "door/io/multitasker.h"
#include "door/io/output.h"
#include "door/io/screen.h"
#include "door/io/serial.h"
#include "door/session/door.h"
#include "door/session/kit.h"
#include "door/session/readers.h"
#include "pc/core/pc.h"
#include "pc/models/dos/files.h"

namespace {

// Clears the whole local screen and homes the cursor.
void clear_local_screen() {
    screen_fill(1, 1, 25, 80, ' ', 7);
    cursor_move(1, 1);
}

// Asks until a non-empty name comes. Only the name and alias are set here; the other session
// fields, such as the time limit and baud, keep what they held.
void local_logon() {
    pc::con_printf("\xfe Local Logon\n");
    char name[door_text_max + 1] = {};
    do {
        pc::con_printf("\xfe Please enter your name: ");
        // Nobody at the console (end of input, or none at all): asking again
        // would never end.
        if (!pc::con_gets(name, sizeof name))
            kit::fatal("\n\xfe ERROR: No name entered at the local logon!\a\a\n");
    } while (name[0] == '\0');
    kit::store_text(DoorSession.user_name, name);
    kit::store_text(DoorSession.alias, DoorSession.user_name);
}

// Upper-cases the command-line argument itself, in place. The length test must come before the
// copy: file_name has 256 bytes, so 255 characters is the longest name that fits. read_drop_line
// later names file_name in its error message.
void open_config(char* name) {
    kit::upper(name);
    if (std::strlen(name) >= sizeof kit::file_name)
        kit::fatal("\xfe ERROR: Config file name too long!\a\a\n");
    std::strcpy(kit::file_name, name);
    kit::drop_file = pc::dos::fopen(kit::file_name, "rt");
    if (!kit::drop_file) kit::fatal("\xfe ERROR: Unable to open file: %s!\a\a\n", kit::file_name);
}

}  // namespace

void door_read_config() {
    if (DoorSession.arg_count < 2 || !DoorSession.arg_values || !DoorSession.arg_values[1])
        kit::fatal("\xfe ERROR: Config file name not specified on command line!\a\a\n");
    open_config(DoorSession.arg_values[1]);

    // read_drop_line hands back the shared line_buf, so each line has to be copied before the next
    // read overwrites it. Both buffers here are as large as line_buf, so strcpy fits.
    char bbs_type[256] = {};
    std::strcpy(bbs_type, kit::read_drop_line());
    char path[256] = {};
    std::strcpy(path, kit::read_drop_line());
    kit::store_text(DoorSession.drop_path, path);
    kit::store_text(DoorSession.config_line3, kit::read_drop_line());
    kit::store_text(DoorSession.config_line4, kit::read_drop_line());
    DoorSession.locked_baud = kit::number(kit::read_drop_line());
    // The readers open their own file through the same drop_file pointer, so the configuration
    // file has to be closed first.
    kit::close_drop_file();

    // A local logon skips the path check, the BBS type and the drop file altogether.
    if (DoorSession.arg_count > 2 && kit::same_text_nocase(DoorSession.arg_values[2], "LOCAL")) {
        local_logon();
        return;
    }

    // The readers append a file name to drop_path; a path cut to fit would
    // name another directory.
    size_t n = std::strlen(path);
    // An empty path becomes a lone backslash. C:\BBS grows from 6 to 7 characters; a path of 80
    // characters passes only if it already ends in a backslash, as 81 would not fit.
    bool needs_backslash = n == 0 || path[n - 1] != '\\';
    if (n + (needs_backslash ? 1 : 0) > size_t(door_text_max))
        kit::fatal("\xfe ERROR: Drop file path too long: %s!\a\a\n", path);
    if (needs_backslash) kit::append_char(DoorSession.drop_path, '\\');
    kit::upper(DoorSession.drop_path);
    // The keywords are upper case and strcmp minds case, so this must precede the search.
    kit::upper(bbs_type);

    for (const kit::DropReader& r : kit::drop_readers) {
        if (std::strcmp(bbs_type, r.keyword) == 0) {
            r.read();
            return;
        }
    }
    kit::fatal("\xfe Invalid BBS type %s!\a\a\n", bbs_type);
}

namespace {

// What a sysop listing the nodes sees of this session.
void node_status(pc::NodeStatus& st) {
    std::snprintf(st.caller, sizeof st.caller, "%s", DoorSession.user_name);
    if (!kit::session_is_remote()) {
        std::snprintf(st.line, sizeof st.line, "local");
    } else if (DoorSession.fossil) {
        std::snprintf(st.line, sizeof st.line, "FOSSIL");
    } else {
        // Only the low byte of the port number is shown, so -1 would read COM255.
        std::snprintf(st.line, sizeof st.line, "COM%d", int(DoorSession.com_port) & 0xFF);
    }
    st.minutes_left = door_time_left();
}

}  // namespace

// The order matters: the configuration gives the name, port and speed used below, and
// fossil_detect decides whether the IRQ argument is looked at.
void door_init(int arg_count, char** arg_values) {
    DoorSession.arg_count = kit::low16(arg_count);
    DoorSession.arg_values = arg_values;
    kit::find_multitasker();
    screen_init();
    door_read_config();

    // The first name ends at the first blank: JOHN SMITH gives JOHN. A name without a blank is
    // taken whole.
    const char* blank = std::strchr(DoorSession.user_name, ' ');
    size_t first =
        blank ? size_t(blank - DoorSession.user_name) : std::strlen(DoorSession.user_name);
    std::memcpy(DoorSession.first_name, DoorSession.user_name, first);
    DoorSession.first_name[first] = '\0';

    fossil_detect();
    if (DoorSession.fossil == 0 && arg_count > 2) {
        // number stops at the 32-bit limits instead of wrapping, so a huge argument still fails
        // the range test. Text without digits, LOCAL included, counts as 0.
        int32_t irq = kit::number(arg_values[2]);
        if (irq < 0 || irq > 15) kit::fatal("\xfe ERROR: Invalid Nonstandard IRQ!\a\a\n");
        DoorSession.irq = int16_t(irq);
    }

    com_open(DoorSession.com_port);
    // A locked speed other than 0 overrides the speed from the drop file.
    com_configure(DoorSession.locked_baud != 0 ? DoorSession.locked_baud : DoorSession.baud, 8, 0,
                  1);
    // Registered only after the port is set up, so a fatal error earlier in start-up ends without
    // door_exit.
    pc::atexit(door_exit);

    // Time spent at the name prompt or opening the port is not charged to the session. The status
    // line below already computes with these fields, so they must be set before it.
    pc::DosTime now = pc::dos_time();
    DoorSession.logon_hour = int16_t(now.hour);
    DoorSession.logon_minute = int16_t(now.minute);
    DoorSession.logon_second = int16_t(now.second);

    clear_local_screen();
    door_status_line();
    pc::set_node_status_source(node_status);
}

void door_exit() {
    // The colour change and the pause come while the port is still open; after com_close nothing
    // more can reach the caller.
    door_set_color(7, 0);
    pc::delay(1000);
    com_close();
    clear_local_screen();
}
