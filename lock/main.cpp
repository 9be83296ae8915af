// mirway22: the time-lock door, run by the BBS once per caller.
#include "lock/entry.h"
#include "pc/launch/launcher.h"

int main(int argc, char** argv) { return pc::run(argc, argv, lock::program()); }
