#include "pc/host/setup.h"

#include <signal.h>

#include "pc/host/console_socket.h"

namespace pc {

bool attach_console(Machine& m, std::string& error);
bool attach_lines(Machine& m, std::string& error);
void detach_lines(Machine& m);
void detach_console(Machine& m);

bool attach_host(Machine& m, std::string& error) {
    ::signal(SIGPIPE, SIG_IGN);
    // Lines first: the console must know the lines' devices to never be one of them.
    return attach_lines(m, error) && attach_console(m, error);
}

void detach_host(Machine& m, int status) {
    // The attached sysop hears of the end first; a line may take a few
    // seconds to drain.
    stop_socket_console(m, status);
    detach_lines(m);
    detach_console(m);
}

}  // namespace pc
