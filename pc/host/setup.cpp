#include "pc/host/setup.h"

#include <signal.h>
#include <unistd.h>

namespace pc {

bool attach_host(Machine& m, std::string& error) {
    (void)error;
    ::signal(SIGPIPE, SIG_IGN);
    m.console = std::make_unique<HeadlessConsole>(STDERR_FILENO);
    return true;
}

void detach_host(Machine& m) { (void)m; }

}  // namespace pc
