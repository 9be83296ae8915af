#pragma once
// Connects a machine to the host: the console (terminal or headless), the
// caller's lines and the signals; and gives everything back at the end.
#include <string>

#include "pc/machine.h"

namespace pc {

// False (with a message) when the host cannot give what the options ask for.
bool attach_host(Machine& m, std::string& error);
void detach_host(Machine& m);

}  // namespace pc
