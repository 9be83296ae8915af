#pragma once
// A program started by a daemon may find descriptors 0-2 closed. The first
// files it opens would then take their numbers, and whatever goes to standard
// output or error (a message, a trace line) would be written into them.
namespace pc::host {

// Opens /dev/null on each of 0, 1 and 2 that is closed; open ones are left
// as they are. False when one cannot be opened.
bool open_closed_standard_fds();

}  // namespace pc::host
