#pragma once
// Door output: every character is drawn on the local screen and, with a
// caller on line, sent to the caller (a line feed as LF CR); colour and
// cursor as ANSI sequences when the caller has ANSI.
#pragma GCC visibility push(default)

int door_putc(int ch);
void door_puts(const char* text);
// count bytes, NULs included, as door_putc of each would show and send them:
// the local screen and the line each take them in runs.
void door_write(const char* bytes, int count);
// Formats into a buffer of 1024 bytes (longer text is cut) and sends it;
// returns the characters sent.
int door_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Foreground 0-15, background 0-15 (8-15 blink); nothing without ANSI.
int door_set_color(int fg, int bg);
void door_clear_screen();
// Column x 1-80, row y 1-23; nothing without ANSI.
void door_goto_xy(int x, int y);
// The colours the local screen draws with.
int door_current_fg();
int door_current_bg();
// BEL to the caller only.
void door_bell();
// Terminal probes: 1 when the caller's terminal answers as ANSI (or RIPscrip).
int door_detect_ansi();
int door_detect_rip();

#pragma GCC visibility pop
