#pragma once
// Whether two descriptors are the same device, so the console is never a
// caller's line: a terminal by its device number (also through /dev/tty),
// anything else by file system and inode.
#include <vector>

namespace pc {

class Machine;

// True when fd is the same device as any of line_fds.
bool is_line_device(int fd, const std::vector<int>& line_fds);

// True when fd is one of the machine's lines, open already or named by the
// line options (a path, fd:N, stdio) for a line not opened yet.
bool is_a_line(const Machine& m, int fd);

}  // namespace pc
