#pragma once
// A caller's line on a descriptor the test holds (a pty, a socket), behind
// COM1-COM4 (index 0-3); the descriptor is duplicated, the test keeps its own.
namespace pc {
class Machine;
}

namespace test {

void attach_fd_line(pc::Machine& m, int index, int fd);

}  // namespace test
