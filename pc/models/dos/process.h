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

// What runs the host's command interpreter for a drop to DOS. The host side
// of the machine fits one (the sysop's terminal, or an attached sysop's
// client); a machine without one has no shell.
class CommandInterpreter {
public:
    virtual ~CommandInterpreter() = default;
    // Shows `banner`, runs the interpreter and waits for it: its exit status,
    // or -1 when it could not start or there is nobody to run it for.
    virtual int run(const char* banner) = 0;
};

// Runs the host's command interpreter through the one the machine is fitted
// with; -1 when there is none.
int run_command_interpreter(const char* banner);

}  // namespace pc::dos
