/*
 * Turns the text naming a line into a transport, and decides whether a descriptor handed to the
 * program can be a caller's line. The text is matched by prefix, its numbers and address are
 * parsed strictly, and then one of the make_ functions builds the object. Descriptors are examined
 * before they are wrapped, a listener is bound here, and a device path is passed on unopened.
 * Failures come back as null or false, with the message in the caller's string.
 */
#include "pc/host/line/transports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace pc::host {

namespace {

// Digits only, so signs and spaces fail. Nine digits at most keep v within an int before the range
// is checked; out is written only on success.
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

// "ADDR:PORT", split at the last colon; an IPv6 address may be in brackets.
bool parse_address(std::string_view s, std::string& host, int& port) {
    // The last colon is the one before the port: "[::1]:2323" gives host "::1" and port 2323. An
    // empty host is refused, and host may already be set when the port then fails.
    auto colon = s.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    host = std::string(s.substr(0, colon));
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return parse_number(s.substr(colon + 1), 0, 65535, port);
}

int bind_listener(const std::string& host, int port, std::string& error) {
    addrinfo* list = nullptr;
    if (!resolve(host, port, true, &list, error)) return -1;
    int fd = -1;
    int err = 0;
    // Tries each resolved address until one both binds and listens; if none does, the last failure
    // is the one reported.
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        // Close-on-exec from the start, in line with the rule is_inherited relies on to tell the
        // program's own descriptors from inherited ones.
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        int one = 1;
        // Lets a restarted program bind again while old connections on the port are still in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1) != 0) {
            // Saved before close, which may overwrite errno.
            err = errno;
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(list);
    if (fd < 0) error = "listen " + host + ":" + std::to_string(port) + ": " + std::strerror(err);
    return fd;
}

// ",wait=SECONDS" at the end of a listener's text.
bool take_wait_bound(std::string_view& s, int& wait_s) {
    wait_s = 0;
    auto comma = s.rfind(",wait=");
    if (comma == std::string_view::npos) return true;
    if (!parse_number(s.substr(comma + 6), 1, 86400, wait_s)) return false;
    s = s.substr(0, comma);
    return true;
}

}  // namespace

bool resolve(const std::string& host, int port, bool passive, addrinfo** out, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is always a decimal port, so no service name is looked up.
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, out);
    if (rc != 0) {
        // getaddrinfo returns its own error codes, which strerror would misread.
        error = "cannot resolve " + host + ": " + gai_strerror(rc);
        return false;
    }
    return true;
}

// Sockets are judged first, then terminals, then pipes and files; byte_stream matters only for the
// last two. Anything else, such as /dev/null, is refused.
bool is_callers_descriptor(int fd, bool byte_stream, std::string& why) {
    const std::string named = "descriptor " + std::to_string(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = named + " is not open";
        return false;
    }
    if (S_ISSOCK(st.st_mode)) {
        int type = 0, listening = 0;
        socklen_t len = sizeof type;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type != SOCK_STREAM) {
            why = named + " is a datagram socket, not a caller's connection";
            return false;
        }
        // getsockopt writes the length back, so it is set again before each call.
        len = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening) {
            why = named + " is a listening socket: the service needs Accept=yes";
            return false;
        }
        sockaddr_storage peer{};
        len = sizeof peer;
        // A stream socket that is neither listening nor connected passes the checks above; having
        // no peer address is what gives it away.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) {
            why = named + " is a socket with no caller connected";
            return false;
        }
        return true;
    }
    if (::isatty(fd)) return true;
    if (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode)) {
        if (byte_stream) return true;
        why = named + (S_ISFIFO(st.st_mode) ? " is a pipe" : " is a file") +
              ", not a caller's line (give --raw or --telnet if it carries one)";
        return false;
    }
    why = named + " is neither a terminal nor a socket";
    return false;
}

namespace {

// A descriptor inherited across exec has close-on-exec clear; every one the
// program opens itself (files, the console, its own pipes) has it set.
bool is_inherited(int fd, const std::string& named, struct stat& st, std::string& why) {
    // Also fills st, which is_handed_socket reads next to tell the descriptor's type.
    int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || ::fstat(fd, &st) != 0) {
        why = named + " is not open";
        return false;
    }
    if (flags & FD_CLOEXEC) {
        why = named + " was not handed over: the door itself has it open";
        return false;
    }
    return true;
}

}  // namespace

bool is_handed_socket(int fd, std::string& why) {
    const std::string named = "descriptor " + std::to_string(fd);
    struct stat st {};
    if (!is_inherited(fd, named, st, why)) return false;
    if (!S_ISSOCK(st.st_mode)) {
        why = named + " is not a socket";
        return false;
    }
    // It is known to be a socket by now, so the byte_stream argument makes no difference.
    return is_callers_descriptor(fd, false, why);
}

bool is_handed_terminal(int fd, std::string& why) {
    const std::string named = "descriptor " + std::to_string(fd);
    struct stat st {};
    if (!is_inherited(fd, named, st, why)) return false;
    if (!::isatty(fd)) {
        why = named + " is not a terminal";
        return false;
    }
    return true;
}

std::unique_ptr<Transport> make_transport(const std::string& line, std::string& error,
                                          bool byte_stream) {
    std::string_view s = line;
    if (s == "stdio") {
        // Both ends must pass, since input and output can be redirected separately.
        for (int fd : {STDIN_FILENO, STDOUT_FILENO})
            if (!is_callers_descriptor(fd, byte_stream, error)) return nullptr;
        return make_stdio_transport();
    }
    if (s.substr(0, 3) == "fd:") {
        int fd = -1;
        if (!parse_number(s.substr(3), 0, 1 << 20, fd)) {
            error = "bad descriptor in " + line;
            return nullptr;
        }
        // The flags are read first so that close-on-exec is added to them instead of replacing
        // them. They are changed only after the check below, so a refused descriptor stays as it
        // was.
        int fl = fcntl(fd, F_GETFD);
        if (fl < 0) {
            error = "descriptor " + std::to_string(fd) + " is not open";
            return nullptr;
        }
        if (!is_callers_descriptor(fd, byte_stream, error)) return nullptr;
        // A child (the drop to the shell) never gets the caller's socket.
        fcntl(fd, F_SETFD, fl | FD_CLOEXEC);
        return make_fd_transport(fd);
    }
    std::string host;
    int port = 0;
    if (s.substr(0, 7) == "listen:") {
        std::string_view where = s.substr(7);
        int wait_s = 0;
        // Port 0 is allowed here, unlike for connect:, because the system can choose a port to
        // listen on but not one to call.
        if (!take_wait_bound(where, wait_s) || !parse_address(where, host, port)) {
            error = "bad address in " + line;
            return nullptr;
        }
        int fd = bind_listener(host, port, error);
        if (fd < 0) return nullptr;
        std::string shown(where);
        sockaddr_storage bound{};
        socklen_t size = sizeof bound;
        if (port == 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) == 0) {
            // Port 0 takes a free one: the wait names the one taken.
            int taken = ntohs(bound.ss_family == AF_INET6
                                  ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                  : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
            // Everything up to the last colon is kept, brackets included: "[::1]:0" with port
            // 40123 taken is shown as "[::1]:40123".
            shown = std::string(where.substr(0, where.rfind(':') + 1)) + std::to_string(taken);
        }
        return make_listen_transport(fd, shown, wait_s);
    }
    if (s.substr(0, 8) == "connect:") {
        if (!parse_address(s.substr(8), host, port) || port == 0) {
            error = "bad address in " + line;
            return nullptr;
        }
        // Resolved now, so a name that does not resolve is a start-up error.
        addrinfo* list = nullptr;
        // Only success matters here: the list is freed at once and the transport gets the host and
        // port as given.
        if (!resolve(host, port, false, &list, error)) return nullptr;
        freeaddrinfo(list);
        return make_connect_transport(host, port);
    }
    if (!s.empty() && s[0] == '/') return make_tty_transport(line);
    error = "not a line: " + line +
            " (a device path, fd:N, stdio, listen:ADDR:PORT or "
            "connect:ADDR:PORT)";
    return nullptr;
}

}  // namespace pc::host
