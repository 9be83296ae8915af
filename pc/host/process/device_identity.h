#pragma once
// Whether two descriptors are the same device, so the console is never a
// caller's line: a terminal by its device number (also through /dev/tty),
// anything else by file system and inode.
#include <vector>

#include "pc/core/config.h"

namespace pc {

// True when fd is the same device as any of line_fds.
bool is_line_device(int fd, const std::vector<int>& line_fds);

// True when fd is the device a line option names (a path, fd:N, stdio), for
// a line that is not open yet.
bool named_by_line_options(const Config& config, int fd);

}  // namespace pc
