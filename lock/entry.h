#pragma once
// The door's entry as a DOS program, and how the launcher presents it.
#include "pc/launch/launcher.h"

namespace lock {

// The DOS program's main: command line CONFIG-FILE [LOCAL | IRQ].
int door_main(int argc, char** argv);
const pc::Program& program();

}  // namespace lock
