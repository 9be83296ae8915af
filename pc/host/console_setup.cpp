// The local console: the sysop's terminal when there is one that is not the
// caller's line, else headless.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "pc/bios/keyboard.h"
#include "pc/bios/screen_console.h"
#include "pc/bios/video.h"
#include "pc/host/console.h"
#include "pc/host/console_socket.h"
#include "pc/host/cp437.h"
#include "pc/host/log_console.h"
#include "pc/host/terminal.h"
#include "pc/machine.h"
#include "pc/pc.h"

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

bool same_device(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor opened as /dev/tty has that node's own device number; the
// terminal behind it is the one the kernel names. A line is the console when
// either of those matches.
struct FdDevice {
    struct stat st{};
    bool has_terminal = false;
    dev_t terminal = 0;
};

bool device_of(int fd, FdDevice& d) {
    if (fstat(fd, &d.st) != 0) return false;
    unsigned int encoded = 0;
    if (S_ISCHR(d.st.st_mode) && ioctl(fd, TIOCGDEV, &encoded) == 0) {
        d.has_terminal = true;
        d.terminal = makedev((encoded >> 8) & 0xFFF, (encoded & 0xFF) | ((encoded >> 12) & 0xFFF00));
    }
    return true;
}

bool same_device(const FdDevice& a, const struct stat& b) {
    if (same_device(a.st, b)) return true;
    return a.has_terminal && S_ISCHR(b.st_mode) && a.terminal == b.st_rdev;
}

bool same_device(const FdDevice& a, const FdDevice& b) {
    if (same_device(a, b.st)) return true;
    return b.has_terminal && S_ISCHR(a.st.st_mode) &&
           (b.terminal == a.st.st_rdev || (a.has_terminal && a.terminal == b.terminal));
}

void draw_now(LiveConsole& c) {
    if (c.suspended) return;
    c.terminal->draw(*c.machine->video, c.machine->memory);
    c.last_draw_ns = c.machine->clock.monotonic_ns();
}

void pump(LiveConsole& c) {
    if (c.suspended) return;
    // The clock is looked at after a wait and every 64th entry point: often
    // enough for keys and burst redraws, cheap beside the door's per-byte work.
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

// Lines open when the door first uses them, so the options say which
// devices they will be: a path, an inherited fd:N, or stdin/stdout.
bool named_by_line_options(const Machine& m, int fd) {
    FdDevice console;
    if (!device_of(fd, console)) return false;
    std::vector<std::string> named;
    for (const LineSpec& l : m.config.com) named.push_back(l.line);
    if (m.config.fossil) named.push_back(*m.config.fossil);
    for (const std::string& name : named) {
        struct stat line{};
        if (name == "stdio") {
            if (is_line_device(fd, {STDIN_FILENO, STDOUT_FILENO})) return true;
        } else if (name.rfind("fd:", 0) == 0) {
            if (is_line_device(fd, {std::atoi(name.c_str() + 3)})) return true;
        } else if (!name.empty() && name[0] == '/' && stat(name.c_str(), &line) == 0 &&
                   same_device(console, line)) {
            return true;
        }
    }
    return false;
}

bool is_a_line(const Machine& m, int fd) { return is_line_device(fd, m.line_fds) || named_by_line_options(m, fd); }

int headless_fd(const Machine& m) { return is_a_line(m, STDERR_FILENO) ? -1 : STDERR_FILENO; }

// The CP437 letters and symbols of the program's messages as a terminal's
// UTF-8; controls as they are.
std::string terminal_text(const char* data, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        auto ch = uint8_t(data[i]);
        char buf[4];
        if (ch < 0x80) {
            text += char(ch);
        } else {
            text.append(buf, utf8_encode(cp437_to_unicode[ch], buf));
        }
    }
    return text;
}

// Headless output to a terminal.
class Cp437TextConsole final : public Console {
public:
    explicit Cp437TextConsole(int fd) : out_(fd) {}
    void write(const char* data, size_t size) override {
        std::string text = terminal_text(data, size);
        out_.write(text.data(), text.size());
    }
    bool read_line(char*, size_t) override { return false; }

private:
    HeadlessConsole out_;
};

void go_headless(Machine& m) {
    int fd = headless_fd(m);
    if (fd < 0) {
        m.console = std::make_unique<HeadlessConsole>(fd);
    } else if (isatty(fd)) {
        m.console = std::make_unique<Cp437TextConsole>(fd);
    } else {
        m.console = std::make_unique<LogConsole>(fd);
    }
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

bool is_line_device(int fd, const std::vector<int>& line_fds) {
    FdDevice a;
    if (!device_of(fd, a)) return false;
    for (int line : line_fds) {
        FdDevice b;
        if (device_of(line, b) && same_device(a, b)) return true;
    }
    return false;
}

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
    if (start(m, fd, fd, why)) return true;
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
    size_t done = 0;
    while (done < tail.size()) {
        ssize_t n = ::write(fd, tail.data() + done, tail.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    if (!tail.empty() && tail.back() != '\n') {
        ssize_t n = ::write(fd, "\n", 1);
        (void)n;
    }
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
