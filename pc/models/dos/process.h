#pragma once
// The current drive and directory, and the command interpreter for a drop
// to DOS.
#include <cstddef>

namespace pc {
class Machine;
}

namespace pc::dos {

// INT 21h 19h, 0Eh, 47h and 3Bh.
void install_process(Machine& m);

// The current drive, 0 = A.
int get_drive();
// Makes drive (0 = A) current; false when it is not a drive letter.
bool set_drive(int drive);
// The current directory of the current drive as DOS gives it (47h): from
// the drive's root, without drive or leading backslash ("" at the root).
// False when it does not fit in size bytes.
bool get_current_dir(char* buf, size_t size);
// Changes the current directory to a DOS path (3Bh); 0, or -1 when it fails.
int set_current_dir(const char* dos_path);

// Runs the host's command interpreter ($SHELL when set, else /bin/sh) on the
// console terminal and waits for it. The local screen is given back to the
// terminal first and `banner` shown there; the child has the terminal as its
// standard input, output and error, is its foreground process group, and
// inherits no line descriptor. With the console on a socket it runs in the
// attached client instead. The caller's line is flushed first. Without a
// console nothing runs: -1. Otherwise the interpreter's exit status (-1 when
// it could not start).
int run_command_interpreter(const char* banner);

}  // namespace pc::dos
