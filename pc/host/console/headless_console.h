#pragma once
// The console without a screen: the program's messages on standard error
// (CP437 shown as UTF-8 on a terminal, one text line each in a log), or
// nowhere when standard error is a caller's line.
#include <cstddef>
#include <string>

namespace pc {

class Machine;

// The CP437 letters and symbols of the program's messages as a terminal's
// UTF-8; controls as they are.
std::string terminal_text(const char* data, size_t size);

// Makes the machine's console the headless one.
void go_headless(Machine& m);

}  // namespace pc
