/*
 * Writes console output to a descriptor and feeds scripted input line by line.
 */
#include "pc/core/console.h"

#include "pc/core/fd_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

void HeadlessConsole::write(const char* data, size_t size) {
    if (fd_ >= 0) write_all(fd_, data, size);
}

bool StringConsole::read_line(char* buf, size_t size) {
    if (input.empty() || size == 0) return false;
    size_t end = input.find('\n');
    std::string line = input.substr(0, end);
    input.erase(0, end == std::string::npos ? input.size() : end + 1);
    // With size 4, "hello" gives "hel"; the rest is dropped, since the whole line has left input.
    size_t n = std::min(line.size(), size - 1);
    std::memcpy(buf, line.data(), n);
    buf[n] = '\0';
    return true;
}

}  // namespace pc
