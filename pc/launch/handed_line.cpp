#include "pc/launch/handed_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "pc/host/line/line.h"
#include "pc/host/line/transports.h"
#include "pc/host/process/device_identity.h"
#include "pc/launch/console_setup.h"
#include "pc/launch/lines.h"
#include "pc/models/devices/serial_hardware.h"

namespace pc {

namespace {

class HandedLineTaker final : public Part, public HandedLines {
public:
    explicit HandedLineTaker(Machine& m) : m_(m) {}

    bool takes(int port) const override {
        if (m_.config.fossil) return false;
        return !(port >= 1 && port <= 4 && m_.config.com[size_t(port - 1)].given);
    }

    bool take(HandedLine kind, int fd, std::string& why) override;

private:
    Machine& m_;
};

bool HandedLineTaker::take(HandedLine kind, int fd, std::string& why) {
    const bool socket = kind == HandedLine::socket;
    if (!(socket ? host::is_handed_socket(fd, why) : host::is_handed_terminal(fd, why)))
        return false;
    // The console is never the caller's line: a console terminal that is
    // this line's device gives way, unless the sysop asked for that terminal.
    const bool on_console = is_console_terminal(m_, fd);
    if (on_console && m_.config.console == ConsoleMode::tty) {
        why = "descriptor " + std::to_string(fd) +
              " is the console's terminal, which --console=tty keeps for the sysop";
        return false;
    }
    // A child (the drop to the shell) never gets the caller's line.
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    auto transport = socket ? host::make_fd_transport(fd) : host::make_tty_fd_transport(fd);
    auto line = std::make_unique<host::Line>("FOSSIL", std::move(transport), m_.config.telnet,
                                             socket && m_.config.telnet_server);
    line->set_charset(m_.config.charset);
    devices::install_fossil(m_);
    attach_fossil_line(m_, std::move(line));
    // From now on the machine is as --fossil=fd:N built it (the call's log
    // names the line so, and the console's checks know it).
    m_.config.fossil = "fd:" + std::to_string(fd);
    if (on_console) {
        detach_console(m_);
    } else if (m_.config.console != ConsoleMode::socket && m_.console().terminal_fd() < 0 &&
               is_line_device(STDERR_FILENO, {fd})) {
        // Headless messages go to standard error only while that is no line.
        go_headless(m_);
    }
    return true;
}

}  // namespace

void offer_handed_lines(Machine& m) {
    if (m.find<HandedLineTaker>()) return;
    m.set_handed_lines(&m.fit(std::make_unique<HandedLineTaker>(m)));
}

}  // namespace pc
