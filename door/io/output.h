#pragma once
// Door output: every character goes to the local screen and, with a caller
// on line, to the serial port; colour and cursor as ANSI sequences.

int door_putc(int ch);
void door_puts(const char* text);
// count bytes, NULs included, as door_putc of each would show and send them:
// the local screen and the line each take them in runs.
void door_write(const char* bytes, int count);
int door_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int door_set_color(int fg, int bg);
void door_clear_screen();
void door_goto_xy(int x, int y);
int door_current_fg();
int door_current_bg();
char* attr_to_sgr(int attr, char* buf);
void door_bell();
int door_detect_ansi();
int door_detect_rip();
