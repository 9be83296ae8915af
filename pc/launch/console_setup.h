#pragma once
// The local console on the host: which terminal it may use, and attaching
// the screen and keyboard of a machine to it.
#include <string>
#include <vector>

#include "pc/core/machine.h"
#include "pc/host/process/device_identity.h"

namespace pc {

// True when fd is the live console's terminal: a line opened later must
// not be it.
bool is_console_terminal(int fd);

// The console on a terminal the caller opened (tests, benchmarks); the same
// checks as --console=tty. The descriptor stays the caller's.
bool attach_terminal(Machine& m, int fd, std::string& error);

}  // namespace pc
