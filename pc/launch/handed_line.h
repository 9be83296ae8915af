#pragma once
// A caller's line the program is handed open (a door32 door's comm handle),
// taken once the program names it: checked, then served behind a resident
// FOSSIL as --fossil=fd:N would serve a socket and a tty path a terminal,
// unless a machine option names the caller's line.
#include "pc/core/machine.h"

namespace pc {

// Fits the machine with the part that takes such a line (from attach_host).
void offer_handed_lines(Machine& m);

}  // namespace pc
