// Stand-ins until the serial driver, door output and file display land;
// each goes when its real definition arrives.
#include <cstdarg>
#include <cstdio>

#include "door/io/display.h"
#include "door/io/output.h"
#include "door/io/serial.h"

// Gives the serial, modem, output and file-display calls bodies that touch no hardware and draw
// nothing. Senders discard their data, and queries return fixed answers: carrier is present, no
// character is ever ready, and a wait ends at once with -1. output.cpp defines several of the same
// functions, so linking both files into one program would clash.
int fossil_detect() { return 0; }
void com_open(int) {}
void com_configure(int32_t, int, int, int) {}
void com_set_baud(int32_t) {}
void com_set_line(int, int, int) {}
void com_set_fifo(int) {}
int com_getc() { return 0; }
int com_putc(int ch) { return ch; }
void com_send_string(const char*) {}
int com_char_ready() { return 0; }
int com_carrier() { return 1; }
void com_set_dtr(int) {}
int com_wait_char(int) { return -1; }
void modem_send_string(const char*) {}
void door_hangup() {}
void com_close() {}
int door_putc(int ch) { return ch; }
void door_puts(const char*) {}
// Formatting into a null buffer of size 0 writes nothing yet returns the full length: "ab%d" with
// 12 gives 4.
int door_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    return n;
}
int door_set_color(int, int) { return 0; }
void door_clear_screen() {}
void door_goto_xy(int, int) {}
int door_current_fg() { return 7; }
int door_current_bg() { return 0; }
char* attr_to_sgr(int, char* buf) {
    buf[0] = '\0';
    return buf;
}
void door_bell() {}
int door_detect_ansi() { return 1; }
int door_detect_rip() { return 0; }
void door_display_file(const char*) {}
void door_display_file_stoppable(const char*) {}
int door_key_waiting() { return 0; }
