#pragma once
// Helpers the session kit's files share, and the program above it for its own
// text files; not part of the kit's interface to the caller.
#include <cstddef>
#include <cstdint>

namespace kit {

// Prints a fatal message on the local console only and ends with status 1.
[[noreturn]] void fatal(const char* format, const char* text = "");

// A decimal number as the run time's atol reads it: leading white space, an
// optional sign, digits up to the first other character; 0 without digits.
// Beyond a 32-bit long it stops at LONG_MIN or LONG_MAX, as strtol (which
// atol is) does: a number out of range stays out of range, so a huge user
// number is too high rather than another caller's record.
int32_t number(const char* text);
// The low 16 bits of a number, as a signed 16-bit field keeps it.
constexpr int16_t low16(int32_t v) { return int16_t(uint16_t(uint32_t(v) & 0xFFFF)); }

// Copies text into a record field of 81 bytes, cut to 80 characters.
void store_text(char (&field)[81], const char* text);
// ASCII upper case in place.
void upper(char* text);
// Equal but for the case of A-Z.
bool same_text_nocase(const char* a, const char* b);

// Closes drop_file when it is open.
void close_drop_file();

// Seconds of the day, now, from the DOS clock.
int32_t seconds_of_day();

}  // namespace kit
