#pragma once
// The console without a screen: the program's messages on a descriptor
// (standard error, unless that is a caller's line): CP437 shown as UTF-8 on a
// terminal, one text line each in a log, or nowhere.
#include <cstddef>
#include <memory>
#include <string>

#include "pc/core/console.h"

namespace pc {

// The CP437 letters and symbols of the program's messages as a terminal's
// UTF-8; controls as they are.
std::string terminal_text(const char* data, size_t size);

// The headless console on fd; fd -1: messages go nowhere.
std::unique_ptr<Console> make_headless_console(int fd);

}  // namespace pc
