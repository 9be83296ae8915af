// The local console: the sysop's terminal when there is one that is not the
// caller's line, else headless.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "pc/core/fd_write.h"
#include "pc/core/machine.h"
#include "pc/core/pc.h"
#include "pc/host/console/console_socket.h"
#include "pc/host/console/headless_console.h"
#include "pc/host/console/terminal.h"
#include "pc/host/process/device_identity.h"
#include "pc/launch/console_setup.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/bios/screen_console.h"
#include "pc/models/bios/video.h"

namespace pc {

namespace {

// Draws at most this often while output streams in without an idle point.
constexpr int64_t burst_draw_ns = 40'000'000;
// Keys are looked for at every wait, and at least this often otherwise.
constexpr int64_t key_check_ns = 10'000'000;

// The one live console of the process.
struct LiveConsole {
    Machine* machine = nullptr;
    std::unique_ptr<Terminal> terminal;
    ScreenConsole* con = nullptr;
    int own_fd = -1;  // the /dev/tty we opened, closed at the end
    int64_t last_draw_ns = 0;
    int64_t last_keys_ns = 0;
    uint32_t entries = 0;
    bool waited = false;
    bool suspended = false;
};
LiveConsole* live = nullptr;

void draw_now(LiveConsole& c) {
    if (c.suspended) return;
    c.terminal->draw(*c.machine->video, c.machine->memory);
    c.last_draw_ns = c.machine->clock.monotonic_ns();
}

void pump(LiveConsole& c) {
    if (c.suspended) return;
    // The clock is looked at after a wait and every 64th entry point: often
    // enough for keys and burst redraws, cheap beside the program's per-byte work.
    if (!c.waited && (++c.entries & 63) != 0) return;
    int64_t now = c.machine->clock.monotonic_ns();
    if (c.waited || now - c.last_keys_ns >= key_check_ns) {
        c.waited = false;
        c.last_keys_ns = now;
        c.terminal->read_keys(*c.machine->keys);
        if (!c.terminal->alive()) c.con->input_closed = true;
    }
    if (now - c.last_draw_ns >= burst_draw_ns) draw_now(c);
}

void install_hooks(Machine& m) {
    m.pump_hooks.push_back([&m] {
        if (live && live->machine == &m) pump(*live);
    });
    m.flush_hooks.push_back([&m] {
        if (live && live->machine == &m) draw_now(*live);
    });
    m.wait_fds.push_back([&m](std::vector<pollfd>& fds) {
        if (!live || live->machine != &m || live->suspended || !live->terminal->alive()) return;
        live->waited = true;
        // With the key buffer full the terminal is not read, so it must not wake a wait.
        if (m.keys->room() == 0) return;
        fds.push_back(pollfd{live->terminal->fd(), POLLIN, 0});
    });
}

bool start(Machine& m, int fd, int own_fd, std::string& error) {
    if (live) {
        error = "the console is already in use";
        return false;
    }
    if (is_a_line(m, fd)) {
        error = "the console terminal is the caller's line";
        return false;
    }
    std::unique_ptr<Terminal> t = Terminal::open(fd, error);
    if (!t) return false;
    auto c = std::make_unique<LiveConsole>();
    c->machine = &m;
    c->terminal = std::move(t);
    c->own_fd = own_fd;
    auto con = std::make_unique<ScreenConsole>(m);
    c->con = con.get();
    m.console = std::move(con);
    live = c.release();
    install_hooks(m);
    draw_now(*live);
    return true;
}

}  // namespace

bool attach_terminal(Machine& m, int fd, std::string& error) { return start(m, fd, -1, error); }

bool is_console_terminal(int fd) { return live && is_line_device(fd, {live->terminal->fd()}); }

bool attach_console(Machine& m, std::string& error) {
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
    // A job in the terminal's background would be stopped by its first
    // terminal setting, and its node held until someone brings it forward.
    if (::tcgetpgrp(fd) != ::getpgrp()) {
        why = "the terminal is another job's (this one runs in the background)";
    } else if (start(m, fd, fd, why)) {
        return true;
    }
    ::close(fd);
    if (mode == ConsoleMode::tty) {
        error = "--console=tty: " + why;
        return false;
    }
    go_headless(m);
    return true;
}

void detach_console(Machine& m) {
    if (!live || live->machine != &m) return;
    LiveConsole* c = live;
    if (!c->suspended) draw_now(*c);
    c->terminal->close();
    // What was printed last (a fatal message) stays readable on the terminal.
    const std::string& recent = c->con->recent_output();
    std::string tail = terminal_text(recent.data(), recent.size());
    int fd = c->terminal->fd();
    if (!tail.empty() && tail.back() != '\n') tail += '\n';
    write_all(fd, tail.data(), tail.size());
    if (c->own_fd >= 0) ::close(c->own_fd);
    live = nullptr;
    delete c;
    go_headless(m);
}

void console_suspend() {
    if (!live || live->suspended) return;
    draw_now(*live);
    live->terminal->suspend();
    live->suspended = true;
}

void console_resume() {
    if (!live || !live->suspended) return;
    live->suspended = false;
    live->terminal->resume();
    draw_now(*live);
}

int console_fd() { return live && live->terminal->alive() ? live->terminal->fd() : -1; }

}  // namespace pc
