#include <string>

#include "pc/machine.h"

namespace pc {

// No host lines yet.
bool attach_lines(Machine&, std::string&) { return true; }
void detach_lines(Machine&) {}

}  // namespace pc
