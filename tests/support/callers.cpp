/*
 * Plays the far end of a door's line for a test: it opens ptys and loopback sockets, speaks telnet
 * as a client, and starts child processes. The timed reads of PtyCaller, TelnetCaller and Child
 * rest on one poll-and-read step that appends to a public string. The sizes and texts they wait
 * for therefore count from the start of that string, not from the call. A TelnetCaller closes the
 * descriptor it was given, while the two ends of a SocketPair are left for their receiver to
 * close.
 */
#include "support/callers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace test {

namespace {

// The steady clock, so that setting the wall clock during a test neither stretches nor cuts a
// deadline.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Works for blocking and non-blocking descriptors: a full one is polled for room and tried again,
// with no overall limit. Any other error drops the rest without a report.
void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd pf{fd, POLLOUT, 0};
            ::poll(&pf, 1, 100);
            continue;
        }
        if (w <= 0) return;
        p += w;
        n -= size_t(w);
    }
}

// Reads what is there within timeout_ms; false at end of input or time-out.
bool read_some(int fd, std::string& out, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A hang-up also wakes poll, so it shows up here, as 0 from a socket or pipe and as an error
    // from a pty master.
    if (n <= 0) return false;
    out.append(buf, size_t(n));
    return true;
}

}  // namespace

bool read_until(int fd, std::string& out, size_t want, int timeout_ms) {
    // One deadline covers the whole call: with 1000 ms and a first chunk after 400, the next poll
    // gets only 600.
    int64_t deadline = now_ms() + timeout_ms;
    while (out.size() < want) {
        int left = int(deadline - now_ms());
        if (left <= 0 || !read_some(fd, out, left)) return out.size() >= want;
    }
    return true;
}

// --- pty ---

PtyCaller::PtyCaller() {
    // O_NOCTTY keeps the pty from becoming the test process's own controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pty");
    // ptsname may return a static buffer that the next call overwrites, hence the copy.
    path_ = ptsname(master_);
    // The line raw from the start, so keys typed before the door opens it are
    // neither echoed nor held for a line end; held open so the pty stays up.
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    // The settings belong to the terminal, not to this descriptor, so a door that opens path_
    // later finds the line raw.
    tcsetattr(slave_, TCSANOW, &t);
}

PtyCaller::~PtyCaller() { hang_up(); }

void PtyCaller::send(const std::string& bytes) { write_all(master_, bytes.data(), bytes.size()); }

bool PtyCaller::read(size_t size, int timeout_ms) {
    return read_until(master_, received, size, timeout_ms);
}

// Closes the slave held here as well as the master. The -1 marks make a second call harmless,
// which the destructor relies on after a test has hung up itself.
void PtyCaller::hang_up() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = -1;
    slave_ = -1;
}

// --- sockets ---

LoopbackListener::LoopbackListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free one; getsockname then reads back which it was.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd_, 4) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no loopback listener");
    port_ = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener() {
    if (fd_ >= 0) ::close(fd_);
}

int LoopbackListener::accept(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return -1;
    // The caller owns the new descriptor. It is close-on-exec, so a Child sees it only when told
    // to keep or place it.
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

namespace {

// Reads into `got` through `read` until `text` is there, within timeout_ms.
template <typename C>
bool read_until_text(C& caller, const std::string& got, const std::string& text, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Asking for one byte more than is in hand returns as soon as anything new arrives: with
        // 10 bytes received it waits for 11, then searches again. This needs `got` to be the very
        // string that caller.read appends to.
        if (left.count() <= 0 || !caller.read(got.size() + 1, int(left.count()))) break;
    }
    return got.find(text) != std::string::npos;
}

}  // namespace

bool PtyCaller::read_text(const std::string& text, int timeout_ms) {
    return read_until_text(*this, received, text, timeout_ms);
}

bool TelnetCaller::read_text(const std::string& text, int timeout_ms) {
    return read_until_text(*this, data, text, timeout_ms);
}

int free_loopback_port() {
    LoopbackListener probe;
    return probe.port();
}

int connect_loopback(int port, int timeout_ms) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    // Counts only the pauses, 20 ms a try, so a time-out of 100 gives five attempts and 0 gives
    // none.
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        // A socket whose connect failed is in an unspecified state under POSIX, so each attempt
        // starts with a new one.
        close(fd);
        poll(nullptr, 0, 20);  // the listener is still starting
    }
    return -1;
}

// `piece` must not be 0, or the offset would never advance. With 4096, 10000 bytes go out as 4096,
// 4096 and 1808; a short write is finished within its own piece, so later boundaries stay put.
void write_in_pieces(int fd, const std::string& bytes, size_t piece) {
    for (size_t off = 0; off < bytes.size(); off += piece) {
        size_t n = std::min(piece, bytes.size() - off);
        for (size_t done = 0; done < n;) {
            ssize_t w = ::write(fd, bytes.data() + off + done, n - done);
            if (w > 0) {
                done += size_t(w);
            } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            } else {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
            }
        }
    }
}

void leave_stale_socket(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // bind creates the file at path and close does not remove it, which is what leaves the stale
    // socket behind.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    listen(fd, 1);
    close(fd);
}

SocketPair loopback_pair() {
    LoopbackListener l;
    SocketPair p;
    p.door = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(l.port()));
    // The kernel completes the handshake from the listen backlog, so connect returns before accept
    // is called and one thread can do both.
    if (::connect(p.door, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("loopback connect failed");
    p.caller = l.accept();
    int one = 1;
    // Without this, small writes such as single keys could be held back until earlier ones are
    // acknowledged.
    setsockopt(p.caller, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return p;
}

// --- telnet caller ---

namespace {
// Each row gives the option, whether this side agrees to perform it, and whether the door may. For
// echo that is no and yes: the door echoes, the caller does not. The -1 row ends the table.
const telnet_telopt_t caller_options[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
}  // namespace

// libtelnet keeps `this` for its callbacks, so the object must stay at its address.
TelnetCaller::TelnetCaller(int fd)
    : fd_(fd), telnet_(telnet_init(caller_options, &TelnetCaller::on_event, 0, this)) {}

TelnetCaller::~TelnetCaller() {
    close();
    telnet_free(telnet_);
}

// Runs inside telnet_recv and telnet_send, not on its own.
void TelnetCaller::on_event(telnet_t*, telnet_event_t* ev, void* self_ptr) {
    auto* self = static_cast<TelnetCaller*>(self_ptr);
    switch (ev->type) {
        case TELNET_EV_DATA: self->data.append(ev->data.buffer, ev->data.size); break;
        // libtelnet does no I/O itself: its negotiation replies and the framed keys both come
        // through here. After close() they are dropped.
        case TELNET_EV_SEND:
            if (self->fd_ >= 0) write_all(self->fd_, ev->data.buffer, ev->data.size);
            break;
        case TELNET_EV_WILL:
            self->options.push_back("WILL " + std::to_string(ev->neg.telopt));
            break;
        case TELNET_EV_DO: self->options.push_back("DO " + std::to_string(ev->neg.telopt)); break;
        default: break;
    }
}

void TelnetCaller::send(const std::string& keys) { telnet_send(telnet_, keys.data(), keys.size()); }

bool TelnetCaller::read(size_t size, int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    while (data.size() < size) {
        int left = int(deadline - now_ms());
        std::string chunk;
        if (left <= 0 || !read_some(fd_, chunk, left)) return data.size() >= size;
        raw += chunk;
        // `data` grows only through on_event during this call. A chunk that is all negotiation
        // adds to `raw` alone, and the loop reads on.
        telnet_recv(telnet_, chunk.data(), chunk.size());
    }
    return true;
}

void TelnetCaller::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// --- child process ---

Child::Child(const std::vector<std::string>& argv, const std::vector<int>& keep_fds,
             const std::string& cwd, int stdin_fd, int stdout_fd,
             const std::vector<std::pair<int, int>>& fds_at) {
    int log_pipe[2];
    if (pipe2(log_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        int devnull = ::open("/dev/null", O_RDWR);
        // dup2 clears close-on-exec on the copy, so descriptors opened with O_CLOEXEC still work
        // as standard streams.
        dup2(stdin_fd >= 0 ? stdin_fd : devnull, 0);
        dup2(stdout_fd >= 0 ? stdout_fd : log_pipe[1], 1);
        dup2(log_pipe[1], 2);
        for (int fd : keep_fds) fcntl(fd, F_SETFD, 0);
        // Out of the way first, so that no target number is a source still needed.
        std::vector<int> kept = keep_fds, moved;
        // For {5,6} and {6,5}, a direct dup2(5, 6) would destroy the old 6. Copied first to, say,
        // 900 and 901, both sources survive until they are placed.
        for (const auto& at : fds_at) moved.push_back(fcntl(at.first, F_DUPFD_CLOEXEC, 900));
        for (size_t i = 0; i < fds_at.size(); ++i) {
            dup2(moved[i], fds_at[i].second);
            kept.push_back(fds_at[i].second);
        }
        // Also closes the high-numbered copies and the original pipe ends; 1 and 2 already hold
        // what they need.
        for (int fd = 3; fd < 1024; ++fd)
            if (std::find(kept.begin(), kept.end(), fd) == kept.end()) ::close(fd);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit rather than exit, so the forked copy runs none of the test program's exit handlers
        // and flushes none of its buffers.
        _exit(127);
    }
    ::close(log_pipe[1]);
    // With the parent's write end closed, the log reaches end of input once the child's side has
    // closed its copies.
    log_fd_ = log_pipe[0];
}

Child::~Child() {
    // -2 means not yet reaped; waiting here leaves no zombie and kills a child still running after
    // 5 seconds.
    if (status_ == -2) wait(5000);
    if (log_fd_ >= 0) ::close(log_fd_);
}

bool Child::log_until(const std::string& text, int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    while (log.find(text) == std::string::npos) {
        int left = int(deadline - now_ms());
        if (left <= 0 || !read_some(log_fd_, log, left)) return log.find(text) != std::string::npos;
    }
    return true;
}

int Child::wait(int timeout_ms) {
    if (status_ != -2) return status_;
    int64_t deadline = now_ms() + timeout_ms;
    int st = 0;
    for (;;) {
        // Emptying the pipe while waiting matters: a child that filled it would block in write and
        // never exit.
        read_some(log_fd_, log, 20);
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) break;
        if (now_ms() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &st, 0);
            status_ = -1;
            return status_;
        }
    }
    // Picks up what the child wrote between the last read and its exit.
    while (read_some(log_fd_, log, 0)) {
    }
    // Death by a signal also gives -1, the same value as a time-out.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return status_;
}

}  // namespace test
