#pragma once
// The local ANSI interpreter: draws the door's output stream on the local
// screen inside rows 1-23.

void local_ansi_putc(int ch);
void local_ansi_puts(const char* text);
void local_tty_putc(int ch);
int sgr_to_attr(int attr, int code);

// The colours the local screen is drawing with (background bit 3 = blink).
int local_ansi_fg();
int local_ansi_bg();
