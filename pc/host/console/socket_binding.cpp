#include "pc/host/console/socket_binding.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

namespace {

constexpr int listen_backlog = 8;

bool make_address(const std::string& path, sockaddr_un& addr, std::string& error) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        error = "--console=socket:" + path + ": the path is empty or too long for a socket";
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether a program answers at the socket: a refused connection means it is gone.
bool answers(const sockaddr_un& addr, int& error) {
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        error = errno;
        return true;
    }
    int rc = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    error = rc == 0 ? 0 : errno;
    ::close(probe);
    return rc == 0 || error == EAGAIN || error == EINPROGRESS;
}

}  // namespace

bool bind_console(SocketBinding& s, std::string& error) {
    sockaddr_un addr;
    if (!make_address(s.path, addr, error)) return false;
    const std::string what = "--console=socket:" + s.path + ": ";
    struct stat st {};
    if (::lstat(s.path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = what + "something that is not a socket is there";
            return false;
        }
        int why = 0;
        if (answers(addr, why)) {
            error = what + "another door's console is live there";
            return false;
        }
        if (why != ECONNREFUSED) {
            error = what + std::strerror(why);
            return false;
        }
        if (::unlink(s.path.c_str()) != 0 && errno != ENOENT) {
            error = what + "cannot replace the stale socket: " + std::strerror(errno);
            return false;
        }
    } else if (errno != ENOENT) {
        error = what + std::strerror(errno);
        return false;
    }
    s.listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s.listen_fd < 0) {
        error = what + std::strerror(errno);
        return false;
    }
    // Owner-only from the moment it exists, whatever the umask.
    mode_t old_mask = ::umask(0177);
    int rc = ::bind(s.listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    int bind_errno = errno;
    ::umask(old_mask);
    if (rc != 0 || ::chmod(s.path.c_str(), 0600) != 0 ||
        ::listen(s.listen_fd, listen_backlog) != 0 || ::stat(s.path.c_str(), &st) != 0) {
        if (rc == 0) {
            bind_errno = errno;
            ::unlink(s.path.c_str());
        }
        error = what + std::strerror(bind_errno);
        ::close(s.listen_fd);
        s.listen_fd = -1;
        return false;
    }
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    return true;
}

// Removes the socket unless someone else's is there by now.
void remove_socket(const SocketBinding& s) {
    struct stat st {};
    if (::lstat(s.path.c_str(), &st) == 0 && st.st_dev == s.dev && st.st_ino == s.ino)
        ::unlink(s.path.c_str());
}

}  // namespace pc
