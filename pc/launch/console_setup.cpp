/*
 * Chooses the machine's local console and swaps it while the machine runs. attach_console follows
 * the console mode: socket and none go headless first, the others try /dev/tty through start, and
 * where tty fails with a message auto falls back to headless. Terminals and standard error are
 * checked against the caller's lines before use, so the lines must be attached earlier.
 */
#include "pc/launch/console_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "pc/host/console/console_socket.h"
#include "pc/host/console/headless_console.h"
#include "pc/host/console/terminal.h"
#include "pc/host/console/terminal_console.h"
#include "pc/host/process/device_identity.h"
#include "pc/launch/lines.h"

namespace pc {

namespace {

TerminalConsole* terminal_console(Machine& m) {
    return dynamic_cast<TerminalConsole*>(&m.console());
}

// own_fd is the descriptor the console takes over, or -1 from attach_terminal, whose caller keeps
// it. When this fails, attach_console closes its descriptor itself.
bool start(Machine& m, int fd, int own_fd, std::string& error) {
    if (terminal_console(m)) {
        error = "the console is already in use";
        return false;
    }
    if (is_a_line(m, fd)) {
        error = "the console terminal is the caller's line";
        return false;
    }
    std::unique_ptr<TerminalConsole> c = TerminalConsole::open(m, fd, own_fd, error);
    if (!c) return false;
    // Serving takes the object by reference, so it comes before the move that empties c.
    m.serve(*c);
    m.set_console(std::move(c));
    return true;
}

}  // namespace

bool is_a_line(Machine& m, int fd) {
    return is_line_device(fd, lines(m).fds()) || named_by_line_options(m.config, fd);
}

void go_headless(Machine& m) {
    int fd = is_a_line(m, STDERR_FILENO) ? -1 : STDERR_FILENO;
    // The old terminal console is taken out of service before it is replaced, or the machine would
    // go on serving a console it no longer holds.
    if (TerminalConsole* t = terminal_console(m)) m.stop_serving(*t);
    m.set_console(make_headless_console(fd));
}

bool attach_terminal(Machine& m, int fd, std::string& error) { return start(m, fd, -1, error); }

bool is_console_terminal(Machine& m, int fd) {
    TerminalConsole* t = terminal_console(m);
    return t && is_line_device(fd, {t->fd()});
}

bool attach_console(Machine& m, std::string& error, std::string* notice) {
    ConsoleMode mode = m.config.console;
    if (mode == ConsoleMode::socket) {
        go_headless(m);
        return start_socket_console(m, error);
    }
    if (mode == ConsoleMode::none) {
        go_headless(m);
        return true;
    }
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (mode == ConsoleMode::tty) {
            error = "--console=tty: there is no controlling terminal";
            return false;
        }
        go_headless(m);
        return true;
    }
    std::string why;
    bool told = false;  // a sysop at this terminal expects a screen: say why not
    // A job in the terminal's background would be stopped by its first
    // terminal setting, and its node held until someone brings it forward.
    if (::tcgetpgrp(fd) != ::getpgrp()) {
        why = "the terminal is another job's (this one runs in the background)";
    } else if (why = Terminal::type_problem(fd); !why.empty()) {
        // Only this reason reaches the notice; in auto mode a background job or a refused start
        // goes headless without one.
        told = true;
    } else if (start(m, fd, fd, why)) {
        return true;
    }
    ::close(fd);
    if (mode == ConsoleMode::tty) {
        error = "--console=tty: " + why;
        return false;
    }
    if (told && notice && !is_a_line(m, STDERR_FILENO))
        *notice = "console: " + why + "; the door runs without a local screen";
    go_headless(m);
    return true;
}

// Does nothing without a terminal console, so detach_host may call it after a handed line has
// already made the console give way.
void detach_console(Machine& m) {
    TerminalConsole* t = terminal_console(m);
    if (!t) return;
    m.stop_serving(*t);
    t->close();
    go_headless(m);
}

}  // namespace pc
