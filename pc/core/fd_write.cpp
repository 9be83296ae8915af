/*
 * Repeats write from where the last one stopped; an empty buffer succeeds without a system call.
 */
#include "pc/core/fd_write.h"

#include <unistd.h>

#include <cerrno>

namespace pc {

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace pc
