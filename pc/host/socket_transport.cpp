// Socket lines: an inherited connected socket (fd:N), one caller taken from a
// listener (listen:ADDR:PORT), or a connection we make (connect:ADDR:PORT).
// Dropping DTR closes the socket. An inherited socket is closed, never shut
// down, and gets its descriptor flags back: the BBS keeps the caller.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/host/line.h"
#include "pc/host/transports.h"

namespace pc::host {

namespace {

// The kind decides how open() gets its descriptor, whether close() puts file flags back, and
// whether starts_negotiation() is true.
enum class SocketKind { inherited, accepted, connected };

// One caller's byte stream over a descriptor. open() must succeed before data can flow on an
// accepted or connected line; until then fd_ is -1 and read() and write() answer io_dead. After
// close() they answer io_dead again.
class SocketTransport final : public Transport {
public:
    // For an accepted line the descriptor given is the listener, so it moves to listen_fd_ and fd_
    // stays -1 until a caller is taken. An inherited descriptor may be something other than a
    // socket, which fstat settles here.
    SocketTransport(SocketKind kind, int fd) : kind_(kind), fd_(fd) {
        if (kind_ == SocketKind::accepted) {
            listen_fd_ = fd;
            fd_ = -1;
        }
        if (kind_ == SocketKind::inherited) {
            struct stat st {};
            socket_ = fstat(fd_, &st) == 0 && S_ISSOCK(st.st_mode);
        }
    }
    SocketTransport(std::string host, int port)
        : kind_(SocketKind::connected), host_(std::move(host)), port_(port) {}

    bool open(std::string& error) override {
        switch (kind_) {
            case SocketKind::inherited:
                saved_flags_ = fcntl(fd_, F_GETFL);
                if (saved_flags_ < 0) {
                    error = "descriptor " + std::to_string(fd_) + " is not open";
                    // Forgetting the number keeps a later close() from closing an unrelated file
                    // that has since been given it.
                    fd_ = -1;
                    return false;
                }
                // O_NONBLOCK belongs to the open file description, which is shared with the
                // process that handed the descriptor down. That is why the old flags are saved
                // first and restored in close().
                fcntl(fd_, F_SETFL, saved_flags_ | O_NONBLOCK);
                return true;
            case SocketKind::accepted:
                return accept_one(error);
            case SocketKind::connected:
                return connect_out(error);
        }
        return false;
    }

    // A return of 0 from the system means the peer has ended the stream, so it counts as io_dead,
    // while an interrupted or empty read is only io_would_block. Neither result closes fd_.
    ssize_t read(uint8_t* buf, size_t size) override {
        if (fd_ < 0) return io_dead;
        ssize_t n = socket_ ? ::recv(fd_, buf, size, MSG_DONTWAIT) : ::read(fd_, buf, size);
        if (n > 0) return n;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return io_would_block;
        return io_dead;  // EOF, ECONNRESET, ...
    }

    ssize_t write(const uint8_t* buf, size_t size) override {
        if (fd_ < 0) return io_dead;
        // MSG_NOSIGNAL turns a write to a vanished peer into an EPIPE error, and so io_dead,
        // instead of a SIGPIPE. A short count is handed back as it is, so the caller must send the
        // rest.
        ssize_t n = socket_ ? ::send(fd_, buf, size, MSG_NOSIGNAL | MSG_DONTWAIT) : ::write(fd_, buf, size);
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

    // Raising DTR does nothing: a line closed by dropping it is not reopened here.
    void set_dtr(bool on) override {
        if (!on) close();
    }

    // Derived from fd_ alone, so the inputs change when close() runs, not when the peer goes away.
    ModemInputs modem_inputs() override {
        if (fd_ < 0) return {};
        return ModemInputs{true, true, true, false};
    }

    // May be called repeatedly, since both descriptors become -1 once closed. The saved flags must
    // go back before ::close, while the descriptor still names the file.
    void close() override {
        if (listen_fd_ >= 0) {
            ::close(listen_fd_);
            listen_fd_ = -1;
        }
        if (fd_ < 0) return;
        if (kind_ == SocketKind::inherited && saved_flags_ >= 0) fcntl(fd_, F_SETFL, saved_flags_);
        ::close(fd_);
        fd_ = -1;
    }

private:
    // Small writes go out without Nagle's delay. Non-blocking mode is set only here, after the
    // connection exists, because connect_out relies on a connect that blocks until it has a
    // result.
    void tune() {
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }

    bool accept_one(std::string& error) {
        // The door waits here for its one caller; a hang-up signal ends the wait.
        while (!hangup_signalled()) {
            pollfd p{listen_fd_, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the loop condition, so a hang-up is
            // noticed within about 200 ms.
            if (::poll(&p, 1, 200) <= 0) continue;
            fd_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd_ >= 0) break;
            // ECONNABORTED means a caller gave up before being accepted; the wait goes on for the
            // next one.
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
                error = std::string("accept: ") + std::strerror(errno);
                return false;
            }
        }
        ::close(listen_fd_);
        // With the listener closed, further callers are refused while this one is served.
        listen_fd_ = -1;
        if (fd_ < 0) {
            error = "no caller before the hang-up";
            return false;
        }
        tune();
        return true;
    }

    bool connect_out(std::string& error) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port_));
        // Only dotted IPv4 text passes; host names are not looked up.
        if (inet_pton(AF_INET, host_.c_str(), &a.sin_addr) != 1) {
            error = "not an IPv4 address: " + host_;
            return false;
        }
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            // The message is built before ::close, which could overwrite errno.
            error = "connect " + host_ + ":" + std::to_string(port_) + ": " + std::strerror(errno);
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            return false;
        }
        tune();
        return true;
    }

    SocketKind kind_;
    int fd_ = -1;
    int listen_fd_ = -1;
    // False only for an inherited descriptor that is not a socket; recv and send would fail on it
    // with ENOTSOCK, so plain read and write are used.
    bool socket_ = true;
    // Stays -1 unless open() has read an inherited descriptor's flags; close() restores nothing in
    // that case.
    int saved_flags_ = -1;
    std::string host_;
    int port_ = 0;
};

}  // namespace

std::unique_ptr<Transport> make_fd_transport(int fd) {
    return std::make_unique<SocketTransport>(SocketKind::inherited, fd);
}
std::unique_ptr<Transport> make_listen_transport(int listen_fd) {
    return std::make_unique<SocketTransport>(SocketKind::accepted, listen_fd);
}
std::unique_ptr<Transport> make_connect_transport(const std::string& host, int port) {
    return std::make_unique<SocketTransport>(host, port);
}

}  // namespace pc::host
