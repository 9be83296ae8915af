#pragma once
// Machine options: everything before the program's own arguments that starts
// with "--" configures the stand-in PC and is taken off the command line.
#include <string>

#include "pc/core/config.h"

namespace pc {

// attach and nodes: instead of a program run, the sysop's side of a console socket.
enum class OptionResult { run, help, version, error, attach, nodes };

struct ParsedOptions {
    OptionResult result = OptionResult::run;
    Config config;
    int first_program_arg = 1;  // index in argv of the first argument the program gets
    std::string error;          // for OptionResult::error
    std::string target;         // the socket (attach) or directory (nodes)
};

ParsedOptions parse_options(int argc, char** argv);

// The machine options part of --help.
extern const char* const machine_options_help;

}  // namespace pc
