#pragma once
// The host side of the DOS drives: every --drive directory checked at start,
// and host paths among the DOS program's arguments given as DOS paths.
#include <string>

#include "pc/core/config.h"

namespace pc {

// Each --drive must name an existing directory; a relative one is made
// absolute here, so a later change of directory does not move the drive.
// False with the reason for the first that fails.
bool check_drives(Config& config, std::string& error);

// A DOS program's argument as the program gets it. An argument is a host
// path when it starts with '/' and names a file in a directory that exists
// ("/srv/bbs/node1/DOOR.CFG"); it becomes the DOS path of the drive that
// holds the file it names (links followed as the kernel follows them), the
// deepest mapped directory winning ("C:\node1\DOOR.CFG").
// With no --drive at all, the current drive is the host's root. Any other
// argument ("LOCAL", "5", "/L", "DOOR.CFG") is kept as it is.
// False, with a message, for a host path that lies under no --drive.
bool dos_argument(const Config& config, const std::string& arg, std::string& out,
                  std::string& error);

}  // namespace pc
