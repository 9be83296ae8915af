#pragma once
// Writing a whole buffer to a host descriptor: the pieces a short write
// leaves, again after a signal.
#include <cstddef>

namespace pc {

// False when the descriptor takes nothing more (an error or a closed peer).
bool write_all(int fd, const char* data, size_t size);

}  // namespace pc
