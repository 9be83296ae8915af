#include "pc/launch/host_setup.h"

#include <signal.h>

#include "pc/host/console/console_socket.h"
#include "pc/host/process/signals.h"

namespace pc {

bool attach_console(Machine& m, std::string& error);
bool attach_lines(Machine& m, std::string& error);
void detach_lines(Machine& m);
void detach_console(Machine& m);

bool attach_host(Machine& m, std::string& error) {
    ::signal(SIGPIPE, SIG_IGN);
    // Before the console starts curses, so curses leaves these signals alone.
    host::catch_end_signals();
    m.end_requested = [] { return host::end_signalled(); };
    m.wait_fds.push_back([&m](std::vector<pollfd>& fds) {
        // Wakes a wait at the signal; not once the end is under way.
        int fd = host::end_signal_fd();
        if (fd >= 0 && (!host::end_signalled() || m.end_pending()))
            fds.push_back(pollfd{fd, POLLIN, 0});
    });
    // Lines first: the console must know the lines' devices to never be one of them.
    return attach_lines(m, error) && attach_console(m, error);
}

void detach_host(Machine& m, int status) {
    // The attached sysop hears of the end first; a line may take a few
    // seconds to drain.
    stop_socket_console(m, status);
    detach_lines(m);
    detach_console(m);
    host::release_end_signals();
}

}  // namespace pc
