#pragma once
// The process's way into the stand-in PC: takes off the machine options,
// builds the machine on the host, runs the DOS program's entry with the
// command line that remains, runs its exit handlers and gives the host back.
#pragma GCC visibility push(default)

namespace pc {

struct Program {
    const char* name = "";
    const char* version = "";
    const char* usage = "";  // the program's own part of --help
    int (*entry)(int argc, char** argv) = nullptr;
};

// The door's main: returns the program's exit status.
int run(int argc, char** argv, const Program& program);

}  // namespace pc

#pragma GCC visibility pop
