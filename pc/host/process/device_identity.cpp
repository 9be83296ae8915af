#include "pc/host/process/device_identity.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace pc {

namespace {

bool same_device(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor opened as /dev/tty has that node's own device number; the
// terminal behind it is the one the kernel names. A line is the console when
// either of those matches.
struct FdDevice {
    struct stat st {};
    bool has_terminal = false;
    dev_t terminal = 0;
};

bool device_of(int fd, FdDevice& d) {
    if (fstat(fd, &d.st) != 0) return false;
    unsigned int encoded = 0;
    if (S_ISCHR(d.st.st_mode) && ioctl(fd, TIOCGDEV, &encoded) == 0) {
        d.has_terminal = true;
        d.terminal =
            makedev((encoded >> 8) & 0xFFF, (encoded & 0xFF) | ((encoded >> 12) & 0xFFF00));
    }
    return true;
}

bool same_device(const FdDevice& a, const struct stat& b) {
    if (same_device(a.st, b)) return true;
    return a.has_terminal && S_ISCHR(b.st_mode) && a.terminal == b.st_rdev;
}

bool same_device(const FdDevice& a, const FdDevice& b) {
    if (same_device(a, b.st)) return true;
    return b.has_terminal && S_ISCHR(a.st.st_mode) &&
           (b.terminal == a.st.st_rdev || (a.has_terminal && a.terminal == b.terminal));
}

}  // namespace

bool is_line_device(int fd, const std::vector<int>& line_fds) {
    FdDevice a;
    if (!device_of(fd, a)) return false;
    for (int line : line_fds) {
        FdDevice b;
        if (device_of(line, b) && same_device(a, b)) return true;
    }
    return false;
}

// Lines open when the program first uses them, so the options say which
// devices they will be: a path, an inherited fd:N, or stdin/stdout.
bool named_by_line_options(const Config& config, int fd) {
    FdDevice console;
    if (!device_of(fd, console)) return false;
    std::vector<std::string> named;
    for (const LineSpec& l : config.com) named.push_back(l.line);
    if (config.fossil) named.push_back(*config.fossil);
    for (const std::string& name : named) {
        struct stat line {};
        if (name == "stdio") {
            if (is_line_device(fd, {STDIN_FILENO, STDOUT_FILENO})) return true;
        } else if (name.rfind("fd:", 0) == 0) {
            if (is_line_device(fd, {std::atoi(name.c_str() + 3)})) return true;
        } else if (!name.empty() && name[0] == '/' && stat(name.c_str(), &line) == 0 &&
                   same_device(console, line)) {
            return true;
        }
    }
    return false;
}

}  // namespace pc
