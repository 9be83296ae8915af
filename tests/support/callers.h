#pragma once
// The caller's end of a line for end-to-end tests: a pty pair, a loopback
// TCP socket with telnet (libtelnet as the caller's client), and a child
// process started with chosen descriptors. Waits here are real: they wait
// for another process, with a time-out, never a fixed sleep.
#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct telnet_t;
union telnet_event_t;

namespace test {

// Reads what arrives on fd until `want` bytes came or `timeout_ms` passed
// without any; appends to `out`. False on time-out or end of input.
bool read_until(int fd, std::string& out, size_t want, int timeout_ms);

// A pty pair: the door opens the slave path, the test holds the master.
class PtyCaller {
public:
    PtyCaller();
    ~PtyCaller();
    PtyCaller(const PtyCaller&) = delete;
    PtyCaller& operator=(const PtyCaller&) = delete;
    const std::string& path() const { return path_; }
    int fd() const { return master_; }
    void send(const std::string& bytes);
    // Everything the door sent so far plus what comes until `size` bytes are there.
    bool read(size_t size, int timeout_ms = 10000);
    // Reads until `text` has arrived; false after the time-out or at the end.
    bool read_text(const std::string& text, int timeout_ms = 10000);
    std::string received;
    // Hangs up: closes the master.
    void hang_up();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// A listener on 127.0.0.1 with an ephemeral port.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    int port() const { return port_; }
    // The accepted connection, or -1 after the time-out.
    int accept(int timeout_ms = 10000);

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that was free a moment ago (for a listener the door opens).
int free_loopback_port();
// Connects to 127.0.0.1:port, trying again while the listener is still
// starting; the socket, or -1 after timeout_ms.
int connect_loopback(int port, int timeout_ms);

// Writes all of `bytes` to fd in writes of at most `piece` bytes, waiting for
// room when the descriptor is non-blocking and full (a benchmark's anchor).
void write_in_pieces(int fd, const std::string& bytes, size_t piece = 4096);

// A listening Unix socket nobody serves any more at path: what a door
// killed with -9 leaves behind.
void leave_stale_socket(const std::string& path);

// A connected pair of loopback TCP sockets (as a BBS would hand one over).
struct SocketPair {
    int door = -1;
    int caller = -1;
};
SocketPair loopback_pair();

// The caller's telnet client: agrees to binary, echo and SGA, frames its
// keys, and keeps the door's data apart from the negotiation.
class TelnetCaller {
public:
    explicit TelnetCaller(int fd);
    ~TelnetCaller();
    TelnetCaller(const TelnetCaller&) = delete;
    TelnetCaller& operator=(const TelnetCaller&) = delete;
    int fd() const { return fd_; }
    // Keys as a terminal sends them (0xFF doubled).
    void send(const std::string& keys);
    // Reads until `size` data bytes are there.
    bool read(size_t size, int timeout_ms = 10000);
    // Reads until `text` has arrived; false after the time-out or at the end.
    bool read_text(const std::string& text, int timeout_ms = 10000);
    std::string data;                  // the door's bytes, framing undone
    std::string raw;                   // everything that arrived on the socket
    std::vector<std::string> options;  // "WILL 0", "DO 3", ...: what the door asked
    void close();

private:
    static void on_event(telnet_t*, telnet_event_t* ev, void* self);
    int fd_ = -1;
    telnet_t* telnet_ = nullptr;
};

// A child process with the given arguments; `keep_fds` stay open in it under
// their own numbers, each {ours, theirs} of `fds_at` is there as `theirs`,
// everything else of ours is closed; its standard error (and standard output
// unless stdout_fd is given) go to `log`.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<int>& keep_fds,
          const std::string& cwd = "", int stdin_fd = -1, int stdout_fd = -1,
          const std::vector<std::pair<int, int>>& fds_at = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // The exit status, or -1 when it had to be killed after the time-out.
    int wait(int timeout_ms = 20000);
    // Reads its standard error until `text` is in `log`; false after the time-out.
    bool log_until(const std::string& text, int timeout_ms = 10000);
    std::string log;  // its standard error
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int log_fd_ = -1;
    int status_ = -2;
};

}  // namespace test
