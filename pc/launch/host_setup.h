#pragma once
// Connects a machine to the host: the end signals, the caller's lines, the
// console (terminal, socket or headless) and the shell for a drop to DOS; and
// gives everything back at the end.
#include <string>

#include "pc/core/machine.h"

namespace pc {

// False (with a message) when the host cannot give what the options ask for;
// `notice` gets what the sysop should hear of a start that goes on.
bool attach_host(Machine& m, std::string& error, std::string* notice = nullptr);
// `status` is the program's exit status, for a sysop attached to the console.
void detach_host(Machine& m, int status = 0);

}  // namespace pc
