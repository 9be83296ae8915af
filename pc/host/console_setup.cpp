#include <unistd.h>

#include <string>

#include "pc/machine.h"

namespace pc {

// Headless until the terminal renderer exists.
bool attach_console(Machine& m, std::string&) {
    m.console = std::make_unique<HeadlessConsole>(STDERR_FILENO);
    return true;
}

void detach_console(Machine&) {}

}  // namespace pc
