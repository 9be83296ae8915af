// Socket lines: an inherited connected socket (fd:N), one caller taken from a
// listener (listen:ADDR:PORT), or a connection we make (connect:ADDR:PORT).
// Dropping DTR closes the socket. An inherited socket is closed, never shut
// down, and gets its descriptor flags back: the BBS keeps the caller.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/host/line/line.h"
#include "pc/host/line/transports.h"

namespace pc::host {

namespace {

// The kind decides what open() does, and whether close() has settings to give back: those of an
// inherited descriptor are restored, those of our own sockets are not.
enum class SocketKind { inherited, accepted, connected };

constexpr int connect_wait_ms = 10000;

// fd_ is the one sign of a live caller: it is -1 before a caller is accepted or a connection made,
// and again after close(). Reads, writes and the modem inputs all test it, so a closed line
// answers io_dead without touching a descriptor.
class SocketTransport final : public Transport {
public:
    SocketTransport(SocketKind kind, int fd) : kind_(kind), fd_(fd) {
        // The listener arrives in the same parameter and moves to listen_fd_, so that fd_ stays -1
        // until accept_one() has a caller.
        if (kind_ == SocketKind::accepted) {
            listen_fd_ = fd;
            fd_ = -1;
        }
        // An inherited descriptor can also be a pipe or a terminal, where recv and send fail with
        // ENOTSOCK. socket_ then turns read() and write() to the plain calls.
        if (kind_ == SocketKind::inherited) {
            struct stat st {};
            socket_ = fstat(fd_, &st) == 0 && S_ISSOCK(st.st_mode);
        }
    }
    SocketTransport(std::string host, int port)
        : kind_(SocketKind::connected), host_(std::move(host)), port_(port) {}
    SocketTransport(int listen_fd, std::string where, int wait_s)
        : SocketTransport(SocketKind::accepted, listen_fd) {
        where_ = std::move(where);
        wait_s_ = wait_s;
    }

    void set_host_wait(HostWait* wait) override { wait_ = wait; }
    bool no_caller() const override { return no_caller_; }

    bool open(std::string& error) override {
        switch (kind_) {
            case SocketKind::inherited:
                // Read before O_NONBLOCK goes in, because close() puts this very value back. On
                // failure fd_ is forgotten, so that no later call reaches some other file opened
                // under the same number.
                saved_flags_ = fcntl(fd_, F_GETFL);
                if (saved_flags_ < 0) {
                    error = "descriptor " + std::to_string(fd_) + " is not open";
                    fd_ = -1;
                    return false;
                }
                fcntl(fd_, F_SETFL, saved_flags_ | O_NONBLOCK);
                // Output is gathered here already; the kernel's own delay of
                // small segments would only hold a prompt back for an ACK.
                if (socklen_t len = sizeof saved_nodelay_;
                    getsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &saved_nodelay_, &len) == 0 &&
                    saved_nodelay_ == 0) {
                    int one = 1;
                    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                } else {
                    // Nothing for close() to give back: the option was already on, or this is not
                    // a TCP socket and getsockopt failed.
                    saved_nodelay_ = -1;
                }
                return true;
            case SocketKind::accepted: return accept_one(error);
            case SocketKind::connected: return connect_out(error);
        }
        return false;
    }

    ssize_t read(uint8_t* buf, size_t size) override {
        if (fd_ < 0) return io_dead;
        // MSG_DONTWAIT keeps this call from blocking even if another holder of the inherited
        // socket clears O_NONBLOCK, a flag they share. The plain read relies on that flag.
        ssize_t n = socket_ ? ::recv(fd_, buf, size, MSG_DONTWAIT) : ::read(fd_, buf, size);
        if (n > 0) return n;
        // errno means something only when n is negative; at end of file n is 0 and errno may be
        // left from an earlier call.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return io_would_block;
        return io_dead;  // EOF, ECONNRESET, ...
    }

    ssize_t write(const uint8_t* buf, size_t size) override {
        if (fd_ < 0) return io_dead;
        // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE, which ends
        // the process by default. A short count is returned as it is, and the rest stays with the
        // line.
        ssize_t n =
            socket_ ? ::send(fd_, buf, size, MSG_NOSIGNAL | MSG_DONTWAIT) : ::write(fd_, buf, size);
        if (n >= 0) return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return io_would_block;
        return io_dead;
    }

    int input_fd() const override { return fd_; }
    int output_fd() const override { return fd_; }
    std::vector<int> fds() const override {
        std::vector<int> v;
        if (fd_ >= 0) v.push_back(fd_);
        if (listen_fd_ >= 0) v.push_back(listen_fd_);
        return v;
    }
    bool is_socket() const override { return socket_; }
    bool starts_negotiation() const override { return kind_ != SocketKind::inherited; }

    // Raising DTR does nothing, and a drop is final: close() forgets the descriptors, a listener's
    // included.
    void set_dtr(bool on) override {
        if (!on) close();
    }

    // A socket has no wires, so the inputs follow the descriptor alone. A peer that hangs up shows
    // first as io_dead from read(), not here.
    ModemInputs modem_inputs() override {
        if (fd_ < 0) return {};
        return ModemInputs{true, true, true, false};
    }

    void close() override {
        if (listen_fd_ >= 0) {
            ::close(listen_fd_);
            listen_fd_ = -1;
        }
        if (fd_ < 0) return;
        // Must come before ::close, while fd_ still names the socket. The flags belong to the open
        // file description, so a process sharing it would otherwise find its blocking reads
        // failing with EAGAIN. saved_flags_ is still -1 if open() never ran.
        if (kind_ == SocketKind::inherited && saved_flags_ >= 0) fcntl(fd_, F_SETFL, saved_flags_);
        if (kind_ == SocketKind::inherited && saved_nodelay_ == 0)
            setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &saved_nodelay_, sizeof saved_nodelay_);
        ::close(fd_);
        fd_ = -1;
    }

private:
    // For sockets made here, whose old settings nobody needs back. An accepted socket does not
    // take O_NONBLOCK from its listener on Linux, so it is set here.
    void tune() {
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }

    bool accept_one(std::string& error) {
        // The program waits here for its one caller; a hang-up signal, the
        // sysop or the bound ends the wait.
        for (;;) {
            if (wait_) {
                // Leaving the loop with fd_ still -1 is what reports "no caller came" below.
                if (!wait_->wait_for_caller(listen_fd_, wait_s_, where_)) break;
            } else {
                pollfd p{listen_fd_, POLLIN, 0};
                // poll counts in milliseconds: a wait_s_ of 30 gives 30000, while 0 or less gives
                // -1, a wait without end.
                int n = ::poll(&p, 1, wait_s_ > 0 ? wait_s_ * 1000 : -1);
                if (n == 0) break;
                if (n < 0) continue;
            }
            fd_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd_ >= 0) break;
            // These three mean the caller went away between the wait and the accept, or a signal
            // came in; the loop waits again. Other errors end the open.
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
                error = std::string("accept: ") + std::strerror(errno);
                ::close(listen_fd_);
                listen_fd_ = -1;
                return false;
            }
        }
        ::close(listen_fd_);
        // The listener is given up whether or not a caller came: a line serves one caller and
        // never accepts a second.
        listen_fd_ = -1;
        if (fd_ < 0) {
            error = "no caller came";
            // Sets this failure apart from an accept error, for Line::no_caller().
            no_caller_ = true;
            return false;
        }
        tune();
        return true;
    }

    bool connect_out(std::string& error) {
        addrinfo* list = nullptr;
        if (!resolve(host_, port_, false, &list, error)) return false;
        std::string where = host_ + ":" + std::to_string(port_);
        // Each failed address overwrites this, so the message gives the reason of the last one
        // tried.
        int err = ETIMEDOUT;
        // Stops at the first address that connects. The bound is for each address: three that
        // never answer take up to 30 seconds.
        for (addrinfo* a = list; a && fd_ < 0; a = a->ai_next) {
            // SOCK_NONBLOCK from the start makes connect return EINPROGRESS instead of blocking,
            // which connected() relies on for its bounded wait.
            fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                           a->ai_protocol);
            if (fd_ < 0) {
                err = errno;
            } else if (!connected(a, err)) {
                ::close(fd_);
                fd_ = -1;
            }
        }
        freeaddrinfo(list);
        if (fd_ < 0) {
            error = "connect " + where + ": " + std::strerror(err);
            return false;
        }
        tune();
        return true;
    }

    // One address tried for at most connect_wait_ms, so an address nobody
    // answers does not hold the start up for the kernel's minutes; an end
    // signal ends the wait too.
    bool connected(const addrinfo* a, int& err) {
        if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0) return true;
        if (errno != EINPROGRESS) {
            err = errno;
            return false;
        }
        bool ready = false;
        if (wait_) {
            ready = wait_->wait_for(fd_, POLLOUT, connect_wait_ms);
        } else {
            pollfd p{fd_, POLLOUT, 0};
            ready = ::poll(&p, 1, connect_wait_ms) > 0;
        }
        if (!ready) {
            err = ETIMEDOUT;
            return false;
        }
        // A writable socket only says the attempt is over, not how it went. SO_ERROR tells: 0 when
        // connected, otherwise a reason such as ECONNREFUSED, left in err for the caller's
        // message.
        socklen_t len = sizeof err;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        return err == 0;
    }

    SocketKind kind_;
    int fd_ = -1;
    int listen_fd_ = -1;
    bool socket_ = true;
    int saved_flags_ = -1;
    int saved_nodelay_ = -1;  // an inherited TCP socket's own setting, given back at close
    std::string host_;
    int port_ = 0;
    std::string where_;
    int wait_s_ = 0;
    HostWait* wait_ = nullptr;
    bool no_caller_ = false;
};

}  // namespace

std::unique_ptr<Transport> make_fd_transport(int fd) {
    return std::make_unique<SocketTransport>(SocketKind::inherited, fd);
}
// The descriptor must already be bound and listening; open() only waits on it and accepts.
std::unique_ptr<Transport> make_listen_transport(int listen_fd, std::string where, int wait_s) {
    return std::make_unique<SocketTransport>(listen_fd, std::move(where), wait_s);
}
// The name is looked up in open(), so a bad host shows as an open error and not here.
std::unique_ptr<Transport> make_connect_transport(const std::string& host, int port) {
    return std::make_unique<SocketTransport>(host, port);
}

}  // namespace pc::host
