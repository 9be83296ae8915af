#pragma once
#include <cstddef>
// The local ANSI interpreter: draws the door's output stream on the local
// screen inside rows 1-23.

void local_ansi_putc(int ch);
void local_ansi_puts(const char* text);
// count bytes, NULs included, exactly as local_ansi_putc of each in turn.
void local_ansi_write(const char* bytes, size_t count);
void local_tty_putc(int ch);

// The colours the local screen is drawing with (background bit 3 = blink).
int local_ansi_fg();
int local_ansi_bg();

namespace kit {

// The attribute after one SGR parameter.
int sgr_to_attr(int attr, int code);

}  // namespace kit
