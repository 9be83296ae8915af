#pragma once
// Connects a machine to the host: the console (terminal or headless), the
// caller's lines and the signals; and gives everything back at the end.
#include <string>

#include "pc/core/machine.h"

namespace pc {

// False (with a message) when the host cannot give what the options ask for.
bool attach_host(Machine& m, std::string& error);
// `status` is the program's exit status, for a sysop attached to the console.
void detach_host(Machine& m, int status = 0);

}  // namespace pc
