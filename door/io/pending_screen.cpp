// Stand-ins until the local screen, interpreter and multitasker parts land;
// each goes when its real definition arrives.
#include "door/io/ansi.h"
#include "door/io/multitasker.h"
#include "door/io/screen.h"

// Gives the screen, cursor, keyboard, window, interpreter and multitasker calls bodies that keep
// no state and touch no hardware. Queries answer with constants, so the cursor reads as row 1,
// column 1 whatever cursor_move was given, and key_read returns 0 without waiting. The same names
// are defined in screen.cpp and multitasker.cpp, so a program can link only one set.
void screen_init() {}
void screen_fill(int, int, int, int, int, int) {}
void screen_put_cell(int, int, int, int) {}
void screen_save(int, int, int, int, void*) {}
void screen_restore(int, int, int, int, const void*) {}
void screen_move(int, int, int, int, int, int) {}
void screen_put_string(int, int, const char*) {}
void screen_center(int, int, const char*) {}
void screen_box(int, int, int, int, int, int) {}
int screen_is_color() { return 1; }
void cursor_move(int, int) {}
int cursor_row() { return 1; }
int cursor_col() { return 1; }
int cursor_visible() { return 1; }
void cursor_hide() {}
void cursor_show() {}
void cursor_set_shape(int, int) {}
int key_pressed() { return 0; }
int key_read() { return 0; }
void window_draw(int, int, int, int, int, int) {}
// A null window is the normal result here, so callers must not dereference it.
Window* window_open(int, int, int, int, int, int) { return nullptr; }
Window* window_close(Window*) { return nullptr; }
void local_ansi_putc(int) {}
void local_ansi_puts(const char*) {}
void local_tty_putc(int) {}
int sgr_to_attr(int attr, int) { return attr; }
int local_ansi_fg() { return 7; }
int local_ansi_bg() { return 0; }
int find_multitasker() { return 0; }
void release_time_slice() {}
