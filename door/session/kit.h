#pragma once
// Helpers the session kit's files share; not part of the kit's interface.
#include <cstddef>
#include <cstdint>

namespace kit {

// Prints a start-up message on the local console only and ends with status 1.
[[noreturn]] void fatal(const char* format, const char* text = "");

// A decimal number as the run time's atol reads it: leading white space, an
// optional sign, digits up to the first other character; 0 without digits.
// Wraps like a 32-bit long instead of overflowing.
int32_t number(const char* text);
// The low 16 bits of a number, as a signed 16-bit field keeps it.
constexpr int16_t low16(int32_t v) {
    return int16_t(uint16_t(uint32_t(v) & 0xFFFF));
}

// Copies text into a record field of 81 bytes, cut to 80 characters.
void store_text(char (&field)[81], const char* text);
// ASCII upper case in place.
void upper(char* text);
// Equal but for the case of A-Z.
bool same_text_nocase(const char* a, const char* b);

// Closes drop_file when it is open.
void close_drop_file();

// True for the session with a caller on a line (baud not 0).
bool remote();

// Seconds of the day, now, from the DOS clock.
int32_t seconds_of_day();

}  // namespace kit
