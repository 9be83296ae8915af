// Key input: waits for a key from the caller or the local keyboard while it
// watches the carrier, the time left and the time since the last key.
#include <cstring>

#include "door/io/multitasker.h"
#include "door/io/output.h"
#include "door/io/screen.h"
#include "door/io/serial.h"
#include "door/session/door.h"
#include "door/session/kit.h"
#include "pc/core/pc.h"

namespace {

constexpr int32_t seconds_per_day = 86400;
constexpr int32_t inactivity_interval_s = 60;
constexpr int inactivity_intervals = 3;

[[noreturn]] void end_with(const char* message) {
    door_set_color(14, 0);
    door_printf("%s", message);
    pc::delay(1000);
    pc::exit(0);
}

void check_carrier() {
    if (kit::session_is_remote() && !com_carrier()) pc::exit(0);
}

bool input_waiting() { return key_pressed() || (kit::session_is_remote() && com_char_ready()); }

// One wait for input; returns once a key or a byte is there.
void wait_for_input() {
    int32_t reference = kit::seconds_of_day();
    int intervals = 0;
    while (!input_waiting()) {
        check_carrier();
        int32_t now = kit::seconds_of_day();
        if (now < reference) now += seconds_per_day;
        if (now - reference > inactivity_interval_s) {
            door_status_line();
            reference = kit::seconds_of_day();
            if (++intervals == inactivity_intervals)
                end_with("\nKeyboard input time has expired!\n");
        }
        if (door_time_left() < 1) end_with("\nSorry, your time has expired!\n");
        kit::release_time_slice();
    }
}

}  // namespace

int door_get_key() {
    for (;;) {
        door_status_line();
        check_carrier();
        wait_for_input();
        // The local keyboard first; only its keys can be sysop keys.
        if (!key_pressed()) return com_getc();
        int key = door_sysop_key();
        if (key != 0) return key;
    }
}

char* door_get_line(char* buf, int size) {
    size_t n = 0;
    if (size > 0) buf[0] = '\0';
    for (;;) {
        int key = door_get_key();
        if (key == '\b') {
            if (n > 0) {
                buf[--n] = '\0';
                door_puts("\b \b");
            }
        } else if (key == '\r') {
            door_putc('\n');
            return buf;
        } else if (size > 0 && n < size_t(size - 1)) {
            buf[n++] = char(key & 0xFF);
            buf[n] = '\0';
            door_putc(key & 0xFF);
        }
    }
}
