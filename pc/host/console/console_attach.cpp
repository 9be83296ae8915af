// The sysop's side of a console socket: --attach draws a program's page on
// this terminal and sends its keys; --nodes lists the programs that answer
// in a directory.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/host/console/console_frames.h"
#include "pc/host/console/console_socket.h"
#include "pc/host/console/headless_console.h"
#include "pc/host/console/terminal.h"
#include "pc/host/process/shell.h"
#include "pc/host/process/signals.h"
#include "pc/models/bios/keyboard.h"

namespace pc {

namespace {

using namespace console_wire;

// Ctrl-] detaches: the program has no use for it.
constexpr uint16_t detach_key = 0x001D;
constexpr int answer_timeout_ms = 5000;
constexpr int listing_timeout_ms = 1000;

int connect_to(const std::string& path, bool nonblocking, int& error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        error = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, answer_timeout_ms) <= 0) return false;
            continue;
        }
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The first frame the program answers with, within timeout_ms.
bool first_frame(int fd, FrameReader& reader, int timeout_ms) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int rc = ::poll(&p, 1, timeout_ms);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        uint8_t byte = 0;
        ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        size_t used = 0;
        FrameReader::Status st = reader.feed(&byte, 1, used);
        if (st == FrameReader::Status::frame) return true;
        if (st == FrameReader::Status::bad) return false;
    }
}

// Text from the program as this terminal may show it: no control bytes, and
// CP437 letters (a caller's name) as their UTF-8 glyphs.
std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) out += (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) ? '?' : c;
    return terminal_text(out.data(), out.size());
}

// One attach, from the program's welcome to a detach or its end.
class Attachment {
public:
    Attachment(int sock, int tty, Terminal& terminal)
        : sock_(sock), tty_(tty), terminal_(terminal) {}
    // Runs until the end; the message for the sysop afterwards.
    bool run(std::string& message);

private:
    bool on_frame(const Frame& f, std::string& message);
    void run_shell(const std::string& banner);
    bool send_keys();

    int sock_;
    int tty_;
    Terminal& terminal_;
    FrameReader reader_;
    TextPage page_;
    KeyQueue keys_;
    uint32_t program_bells_ = 0;
    bool have_bells_ = false;
    bool ended_ = false;
};

bool Attachment::on_frame(const Frame& f, std::string& message) {
    int32_t status = 0;
    switch (f.type) {
        case FrameType::cells: return read_cells(f, page_);
        case FrameType::state: {
            // Bells are counted here: only the ones rung while attached sound.
            uint32_t mine = page_.bells;
            if (!read_state(f, page_)) return false;
            if (have_bells_) mine += page_.bells - program_bells_;
            program_bells_ = page_.bells;
            have_bells_ = true;
            page_.bells = mine;
            return true;
        }
        case FrameType::shell: run_shell(read_text(f)); return true;
        case FrameType::bye:
            if (!read_status(f, status)) return false;
            message = "the door ended with status " + std::to_string(status);
            ended_ = true;
            return true;
        case FrameType::refused:
            message = printable(read_text(f));
            ended_ = true;
            return true;
        case FrameType::node_info:
        case FrameType::welcome: return true;
        default: return false;
    }
}

void Attachment::run_shell(const std::string& banner) {
    // The banner's lines as they are; no other control byte of the program's
    // reaches this terminal.
    std::string shown;
    for (char c : banner)
        shown += (c == '\n' || (uint8_t(c) >= 0x20 && uint8_t(c) != 0x7F)) ? c : '?';
    terminal_.suspend();
    int status = host::run_shell_on(tty_, shown.c_str(), &sock_, 1);
    terminal_.resume();
    std::string out;
    put_status(out, FrameType::shell_done, status);
    send_all(sock_, out);
}

bool Attachment::send_keys() {
    std::string out;
    bool detach = false;
    while (!keys_.empty()) {
        uint16_t key = keys_.pop();
        if (key == detach_key) {
            detach = true;
            break;
        }
        put_key(out, key);
    }
    if (!out.empty()) send_all(sock_, out);
    return !detach;
}

bool Attachment::run(std::string& message) {
    for (;;) {
        terminal_.draw(page_);
        pollfd fds[2] = {{tty_, POLLIN, 0}, {sock_, POLLIN, 0}};
        int rc = ::poll(fds, 2, -1);
        if (rc < 0 && errno != EINTR) return false;
        // A resize interrupts the wait; curses reports it as a key.
        terminal_.read_keys(keys_);
        if (!send_keys()) {
            std::string bye;
            put_status(bye, FrameType::bye, 0);
            send_all(sock_, bye);
            message = "detached; the door goes on";
            return true;
        }
        if (!terminal_.alive()) {
            message = "the terminal hung up";
            return true;
        }
        if (rc <= 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        uint8_t buf[8192];
        ssize_t n = ::recv(sock_, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            message = "the door went away";
            return false;
        }
        size_t off = 0;
        while (off < size_t(n)) {
            size_t used = 0;
            FrameReader::Status st = reader_.feed(buf + off, size_t(n) - off, used);
            off += used;
            if (st == FrameReader::Status::bad ||
                (st == FrameReader::Status::frame && !on_frame(reader_.frame(), message))) {
                message = "the door sent what this client cannot read";
                return false;
            }
            if (ended_) {
                terminal_.draw(page_);
                return true;
            }
        }
    }
}

std::string why_not(const std::string& path, int error) {
    if (error == ECONNREFUSED) return path + ": no door answers there (it has ended)";
    if (error == ENOENT) return path + ": there is no console socket there";
    return path + ": " + std::strerror(error);
}

// Connects, says hello and reads the program's first answer; -1 with a message.
int open_session(const std::string& path, HelloKind kind, bool nonblocking, int timeout_ms,
                 FrameReader& reader, std::string& error) {
    int why = 0;
    int fd = connect_to(path, nonblocking, why);
    if (fd < 0) {
        error = why_not(path, why);
        return -1;
    }
    std::string hello;
    put_hello(hello, kind);
    if (!send_all(fd, hello) || !first_frame(fd, reader, timeout_ms)) {
        error = path + ": no answer from the door";
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int attach_to_console(const std::string& path, const char* program_name) {
    FrameReader reader;
    std::string error;
    ::signal(SIGPIPE, SIG_IGN);
    int sock = open_session(path, HelloKind::attach, false, answer_timeout_ms, reader, error);
    if (sock < 0) {
        std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        return 1;
    }
    uint32_t pid = 0;
    if (reader.frame().type == FrameType::refused) {
        std::fprintf(stderr, "%s: %s: %s\n", program_name, path.c_str(),
                     printable(read_text(reader.frame())).c_str());
        ::close(sock);
        return 1;
    }
    if (!read_welcome(reader.frame(), pid)) {
        std::fprintf(stderr, "%s: %s: the door does not speak this console's version\n",
                     program_name, path.c_str());
        ::close(sock);
        return 1;
    }
    int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        std::fprintf(stderr, "%s: --attach needs a terminal\n", program_name);
        ::close(sock);
        return 1;
    }
    host::end_at_once_on_signals();
    std::unique_ptr<Terminal> terminal = Terminal::open(tty, error);
    if (!terminal) {
        host::release_end_signals();
        std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        ::close(tty);
        ::close(sock);
        return 1;
    }
    std::string message;
    bool ok = false;
    {
        Attachment a(sock, tty, *terminal);
        ok = a.run(message);
    }
    terminal->close();
    terminal.reset();
    host::release_end_signals();
    ::close(tty);
    ::close(sock);
    std::fprintf(ok ? stdout : stderr, "%s: %s: %s\n", program_name, path.c_str(), message.c_str());
    return ok ? 0 : 1;
}

int list_consoles(const std::string& dir, const char* program_name) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        std::fprintf(stderr, "%s: --nodes=%s: %s\n", program_name, dir.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    ::signal(SIGPIPE, SIG_IGN);
    for (const std::string& name : names) {
        std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        FrameReader reader;
        std::string error;
        int fd = open_session(path, HelloKind::query, true, listing_timeout_ms, reader, error);
        if (fd < 0) continue;  // a dead socket is not a node
        NodeInfo info;
        if (read_node_info(reader.frame(), info))
            std::printf("%s\t%s\t%s\t%d\t%u\n", path.c_str(), printable(info.caller).c_str(),
                        printable(info.line).c_str(), int(info.minutes_left), unsigned(info.pid));
        ::close(fd);
    }
    return 0;
}

}  // namespace pc
