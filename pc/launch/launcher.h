#pragma once
// The process's way into the stand-in PC (mirwaykit/run.h): pc::Program and
// pc::run, which takes off the machine options, builds the machine on the
// host, runs the DOS program's entry with the command line that remains,
// runs its exit handlers and gives the host back.
#include "mirwaykit/run.h"
