#include "pc/host/process/standard_fds.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace pc::host {

bool open_closed_standard_fds() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one, as those below it are open.
        int null = ::open("/dev/null", O_RDWR);
        if (null < 0) return false;
        if (null != fd) {
            bool moved = ::dup2(null, fd) == fd;
            ::close(null);
            if (!moved) return false;
        }
    }
    return true;
}

}  // namespace pc::host
