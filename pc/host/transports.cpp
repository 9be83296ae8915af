/*
 * Turns the text of a line option into a Transport, or into a null pointer and a message. The
 * prefix picks the kind, and the numbers and addresses behind it are checked before a transport is
 * made. A listener is bound at this point, while an outgoing connection waits for the transport's
 * open().
 */
#include "pc/host/transports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace pc::host {

namespace {

// Takes digits only, without sign or spaces, and leaves out untouched on failure. The nine-digit
// limit keeps v from overflowing: 999999999 still fits a 32-bit int.
bool parse_number(std::string_view s, int lo, int hi, int& out) {
    if (s.empty() || s.size() > 9) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// "ADDR:PORT", split at the last colon.
bool parse_address(std::string_view s, std::string& host, int& port) {
    auto colon = s.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    host = std::string(s.substr(0, colon));
    return parse_number(s.substr(colon + 1), 0, 65535, port);
}

// Returns a listening descriptor that the caller then owns, or -1 with error set and nothing left
// open.
int bind_listener(const std::string& host, int port, std::string& error) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
        error = "not an IPv4 address: " + host;
        return -1;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Lets the port be bound again while connections of an earlier run are still in TIME_WAIT.
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 1) != 0) {
        error = "listen " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<Transport> make_transport(const std::string& line, std::string& error) {
    std::string_view s = line;
    if (s == "stdio") return make_stdio_transport();
    if (s.substr(0, 3) == "fd:") {
        int fd = -1;
        if (!parse_number(s.substr(3), 0, 1 << 20, fd)) {
            error = "bad descriptor in " + line;
            return nullptr;
        }
        // Reading the flags doubles as the test that the descriptor is open, so a wrong number
        // fails at setup.
        int fl = fcntl(fd, F_GETFD);
        if (fl < 0) {
            error = "descriptor " + std::to_string(fd) + " is not open";
            return nullptr;
        }
        // A child (the drop to the shell) never gets the caller's socket.
        fcntl(fd, F_SETFD, fl | FD_CLOEXEC);
        return make_fd_transport(fd);
    }
    std::string host;
    int port = 0;
    if (s.substr(0, 7) == "listen:") {
        if (!parse_address(s.substr(7), host, port)) {
            error = "bad address in " + line;
            return nullptr;
        }
        // Port 0 is allowed for a listener: the kernel then picks a free one.
        int fd = bind_listener(host, port, error);
        return fd < 0 ? nullptr : make_listen_transport(fd);
    }
    if (s.substr(0, 8) == "connect:") {
        if (!parse_address(s.substr(8), host, port) || port == 0) {
            error = "bad address in " + line;
            return nullptr;
        }
        return make_connect_transport(host, port);
    }
    // Only absolute paths count as devices; a relative one falls through to the error.
    if (!s.empty() && s[0] == '/') return make_tty_transport(line);
    error = "not a line: " + line + " (a device path, fd:N, stdio, listen:ADDR:PORT or "
            "connect:ADDR:PORT)";
    return nullptr;
}

}  // namespace pc::host
