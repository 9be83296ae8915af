#include "pc/host/console/socket_binding.h"

#include <fcntl.h>
#include <sys/file.h>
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
    // Whoever holds the lock beside the path owns it: of two doors that find
    // one stale socket at once, one replaces it and the other is refused.
    const std::string lock_path = s.path + ".lock";
    s.lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (s.lock_fd < 0) {
        error = what + lock_path + ": " + std::strerror(errno);
        return false;
    }
    auto refuse = [&s, &error](const std::string& why) {
        error = why;
        ::close(s.lock_fd);
        s.lock_fd = -1;
        return false;
    };
    if (::flock(s.lock_fd, LOCK_EX | LOCK_NB) != 0)
        return refuse(what + "another door's console is live there");
    struct stat st {};
    if (::lstat(s.path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return refuse(what + "something that is not a socket is there");
        int why = 0;
        if (answers(addr, why)) return refuse(what + "another door's console is live there");
        if (why != ECONNREFUSED) return refuse(what + std::strerror(why));
        if (::unlink(s.path.c_str()) != 0 && errno != ENOENT)
            return refuse(what + "cannot replace the stale socket: " + std::strerror(errno));
    } else if (errno != ENOENT) {
        return refuse(what + std::strerror(errno));
    }
    s.listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s.listen_fd < 0) return refuse(what + std::strerror(errno));
    // Owner-only from the moment bind makes it, whatever the umask; nothing
    // after bind acts on the path by name but to look at it (a link put there
    // meanwhile is not followed).
    mode_t old_mask = ::umask(0177);
    int rc = ::bind(s.listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    int bind_errno = errno;
    ::umask(old_mask);
    if (rc != 0 || ::listen(s.listen_fd, listen_backlog) != 0 ||
        ::lstat(s.path.c_str(), &st) != 0) {
        if (rc == 0) {
            bind_errno = errno;
            ::unlink(s.path.c_str());
        }
        ::close(s.listen_fd);
        s.listen_fd = -1;
        return refuse(what + std::strerror(bind_errno));
    }
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    return true;
}

// Removes the socket unless someone else's is there by now, then the lock.
void remove_socket(SocketBinding& s) {
    struct stat st {};
    if (::lstat(s.path.c_str(), &st) == 0 && st.st_dev == s.dev && st.st_ino == s.ino)
        ::unlink(s.path.c_str());
    if (s.lock_fd < 0) return;
    ::unlink((s.path + ".lock").c_str());
    ::close(s.lock_fd);
    s.lock_fd = -1;
}

}  // namespace pc
