#pragma once
// The local console on the host: the sysop's terminal when there is one that
// is not a caller's line (--console=auto/tty), a console socket
// (--console=socket:PATH), or headless.
#include <string>

#include "pc/core/machine.h"

namespace pc {

// The console the machine options ask for; false with a message when
// --console=tty cannot have its terminal or the socket cannot be served.
// `notice`: what the sysop is told when auto runs headless at a terminal it
// cannot draw on.
bool attach_console(Machine& m, std::string& error, std::string* notice = nullptr);
// The terminal given back (or the socket closed); headless from then on.
void detach_console(Machine& m);

// The console on a terminal the caller opened (tests, benchmarks); the same
// checks as --console=tty. The descriptor stays the caller's.
bool attach_terminal(Machine& m, int fd, std::string& error);
// True when fd is the machine's console terminal.
bool is_console_terminal(Machine& m, int fd);

// True when fd is one of the machine's lines, open already or named by the
// line options (a path, fd:N, stdio) for a line not opened yet.
bool is_a_line(Machine& m, int fd);
// Makes the machine's console the headless one: standard error, unless that
// is a caller's line.
void go_headless(Machine& m);

}  // namespace pc
