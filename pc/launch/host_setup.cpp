#include "pc/launch/host_setup.h"

#include <fcntl.h>
#include <signal.h>

#include <array>
#include <memory>

#include "pc/host/console/console_socket.h"
#include "pc/host/process/shell.h"
#include "pc/host/process/signals.h"
#include "pc/launch/console_setup.h"
#include "pc/launch/handed_line.h"
#include "pc/launch/lines.h"
#include "pc/models/dos/process.h"

namespace pc {

namespace {

// The end signals as the machine sees them: a request to end the program at
// its next wait, and a lost carrier on every line. The signal's descriptor
// wakes a wait at once; not once the end is under way.
class EndSignals final : public Part, public HostPart {
public:
    explicit EndSignals(Machine& m) : m_(m) {}
    void pump(int64_t, bool) override {
        if (host::end_signalled()) lines(m_).lose_carrier();
    }
    void watch(Watch& w) override {
        int fd = host::end_signal_fd();
        if (fd >= 0 && (!host::end_signalled() || m_.end_pending())) w.add(fd, POLLIN);
    }

private:
    Machine& m_;
};

// The drop to DOS: the caller's line flushed first, then the host's command
// interpreter in the attached sysop's client, or on the console terminal.
class HostShell final : public Part, public dos::CommandInterpreter {
public:
    explicit HostShell(Machine& m) : m_(m) {}
    int run(const char* banner) override;

private:
    Machine& m_;
};

// What the caller was sent reaches the line before a wait that does not
// poll it: up to a few seconds while the host takes it.
constexpr int64_t flush_before_shell_ns = 2'000'000'000;
constexpr size_t max_line_fds = 64;

int HostShell::run(const char* banner) {
    Lines& l = lines(m_);
    m_.wait_until([&l] { return l.handed_over(); },
                  m_.clock.monotonic_ns() + flush_before_shell_ns);
    int status = -1;
    if (socket_console_shell(m_, banner, status)) return status;
    int fd = m_.console().terminal_fd();
    if (fd < 0) return -1;
    // Taken before fork: the child touches no container.
    std::array<int, max_line_fds> line_fds{};
    size_t count = 0;
    for (int line : l.fds()) {
        if (count == max_line_fds) break;
        if (line >= 0) {
            ::fcntl(line, F_SETFD, ::fcntl(line, F_GETFD) | FD_CLOEXEC);
            line_fds[count++] = line;
        }
    }
    m_.console().suspend();
    status = host::run_shell_on(fd, banner, line_fds.data(), count,
                                [] { return machine().end_pending(); });
    m_.console().resume();
    return status;
}

}  // namespace

bool attach_host(Machine& m, std::string& error, std::string* notice) {
    ::signal(SIGPIPE, SIG_IGN);
    // Before the console starts curses, so curses leaves these signals alone.
    host::catch_end_signals();
    m.set_end_request([] { return host::end_signalled(); });
    // Served first: an end signal is a lost carrier before any line reads on.
    m.serve(m.fit(std::make_unique<EndSignals>(m)));
    m.fit(std::make_unique<HostShell>(m));
    offer_handed_lines(m);
    // Lines first: the console must know the lines' devices to never be one of them.
    return attach_lines(m, error) && attach_console(m, error, notice);
}

void detach_host(Machine& m, int status) {
    // The attached sysop hears of the end first; a line may take a few
    // seconds to drain.
    stop_socket_console(m, status);
    lines(m).close();
    detach_console(m);
    m.console().end_line();
    host::release_end_signals();
}

}  // namespace pc
