/*
 * Derives DOS attribute bits from the host's file type and write permission.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pc/models/dos/files.h"

namespace pc::dos {

int get_attributes(const char* dos_path, unsigned* attributes) {
    std::string path = host_path(dos_path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        errno = dos_errno(errno);
        return -1;
    }
    unsigned a = S_ISDIR(st.st_mode) ? attr_directory : attr_archive;
    // Any access() failure counts, a read-only mount included: an unwritable file gives 0x20 |
    // 0x01 = 0x21.
    if (::access(path.c_str(), W_OK) != 0) a |= attr_readonly;
    if (attributes) *attributes = a;
    return 0;
}

}  // namespace pc::dos
