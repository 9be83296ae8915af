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
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/core/send_buffer.h"
#include "pc/host/console/console_frames.h"
#include "pc/host/console/console_socket.h"
#include "pc/host/console/shown_text.h"
#include "pc/host/console/terminal.h"
#include "pc/host/process/shell.h"
#include "pc/host/process/signals.h"
#include "pc/models/bios/keyboard.h"

namespace pc {

namespace {

using namespace console_wire;

// Ctrl-] detaches: the program has no use for it.
constexpr uint16_t detach_key = 0x001D;
// ALT+D: the sysop's drop to the shell; a shell frame is followed only then.
constexpr uint16_t shell_key = 0x2000;
constexpr int answer_timeout_ms = 5000;
// A listing gives each node this long for its whole answer.
constexpr int listing_timeout_ms = 1000;
// Keys waiting for a door that takes none: past this they are dropped.
constexpr size_t max_queued_keys = 64;
constexpr size_t key_frame_bytes = header_bytes + 2;
// How long the line on attaching shows, unless a key is typed or the
// terminal resized first.
constexpr int banner_ms = 5000;
using Clock = std::chrono::steady_clock;

int connect_to(const std::string& path, int& error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        error = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 &&
        errno != EAGAIN && errno != EINPROGRESS) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends all of a short message on the non-blocking socket, waiting for room
// at most answer_timeout_ms.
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

// The line shown on attaching, as the cells of a row: the node, its caller
// and line, the keys a sysop needs here. The caller's name is CP437 as the
// door has it; the path is the host's, its non-ASCII bytes shown as '?'.
std::string attach_line(const std::string& path, const NodeInfo& info) {
    auto cells = [](const std::string& text, bool ascii) {
        std::string out = text;
        for (char& c : out)
            if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F || (ascii && uint8_t(c) >= 0x80)) c = '?';
        return out;
    };
    std::string who =
        info.caller.empty() ? std::string("no caller yet") : cells(info.caller, false);
    std::string line(1, ' ');
    line += cells(path, true);
    line += ": " + who + " on " + cells(info.line, true) + ". Ctrl-] detaches, ESC ends chat. ";
    if (line.size() > 80) line.replace(0, line.size() - 76, " ...");
    return line;
}

// One attach, from the program's welcome to a detach or its end.
class Attachment {
public:
    Attachment(int sock, int tty, Terminal& terminal, std::string path)
        : sock_(sock), tty_(tty), terminal_(terminal), path_(std::move(path)) {}
    // Runs until the end; the message for the sysop afterwards.
    bool run(std::string& message);

private:
    bool on_frame(const Frame& f, std::string& message);
    void run_shell(const std::string& banner);
    // Keys typed, queued for the door; false at Ctrl-].
    bool queue_keys();
    void send_queued();
    void draw();
    // Milliseconds the attach line still shows, -1 once it is gone.
    int banner_left_ms() const;

    int sock_;
    int tty_;
    Terminal& terminal_;
    std::string path_;
    std::string banner_;  // the line on attaching: node, caller, the keys
    Clock::time_point banner_until_{};
    FrameReader reader_;
    TextPage page_;
    KeyQueue keys_;
    SendBuffer out_;  // key frames the door has not taken yet
    uint32_t program_bells_ = 0;
    bool have_bells_ = false;
    bool ended_ = false;
    bool shell_asked_ = false;  // ALT+D sent and no shell since
    bool dropping_ = false;     // keys are being dropped: the sysop is told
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
            message = shown_text(read_text(f));
            ended_ = true;
            return true;
        case FrameType::node_info: {
            NodeInfo info;
            if (!read_node_info(f, info)) return false;
            banner_ = attach_line(path_, info);
            banner_until_ = Clock::now() + std::chrono::milliseconds(banner_ms);
            return true;
        }
        case FrameType::welcome: return true;
        default: return false;
    }
}

void Attachment::run_shell(const std::string& banner) {
    // Only the sysop's own ALT+D runs a shell here; another request is
    // answered as a shell that could not start.
    int status = -1;
    if (shell_asked_) {
        shell_asked_ = false;
        terminal_.suspend();
        status = host::run_shell_on(tty_, shown_lines(banner).c_str(), &sock_, 1);
        terminal_.resume();
    }
    std::string out;
    put_status(out, FrameType::shell_done, status);
    send_all(sock_, out);
}

bool Attachment::queue_keys() {
    bool detach = false;
    std::string frames;
    while (!keys_.empty()) {
        uint16_t key = keys_.pop();
        if (key == detach_key) {
            detach = true;
            break;
        }
        if (out_.waiting() + frames.size() >= max_queued_keys * key_frame_bytes) {
            dropping_ = true;  // the door takes no keys: this one is lost
            continue;
        }
        if (key == shell_key) shell_asked_ = true;
        put_key(frames, key);
    }
    out_.append(frames.data(), frames.size());
    return !detach;
}

void Attachment::send_queued() {
    out_.send_with([this](const uint8_t* data, size_t size) -> ssize_t {
        ssize_t n = ::send(sock_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return n;
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? SendBuffer::would_block
                                                                         : SendBuffer::gone;
    });
    if (out_.empty()) dropping_ = false;  // the door takes keys again
}

int Attachment::banner_left_ms() const {
    if (banner_.empty()) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(banner_until_ - Clock::now());
    return left.count() > 0 ? int(left.count()) : -1;
}

// The page, with a note on its last row while keys are being dropped, and
// the attach line there for its first seconds.
void Attachment::draw() {
    std::string note;
    uint16_t colour = 0;
    if (dropping_) {
        note = " The door takes no keys now: they are dropped. Ctrl-] detaches. ";
        colour = 0x4F00;
    } else if (banner_left_ms() >= 0) {
        note = banner_;
        colour = 0x1F00;
    } else {
        banner_.clear();
        terminal_.draw(page_);
        return;
    }
    TextPage shown = page_;
    size_t row = TextPage::cell_count - size_t(shown.mode_columns());
    for (size_t i = 0; i < note.size() && i < size_t(shown.mode_columns()); ++i)
        shown.cells[row + i] = uint16_t(colour | uint8_t(note[i]));
    ++shown.generation;
    terminal_.draw(shown);
}

bool Attachment::run(std::string& message) {
    for (;;) {
        draw();
        pollfd fds[2] = {{tty_, POLLIN, 0},
                         {sock_, short(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0}};
        int rc = ::poll(fds, 2, banner_left_ms());
        if (rc < 0 && errno != EINTR) return false;
        // A resize interrupts the wait; curses reports it as a key.
        uint32_t resizes = terminal_.resizes();
        terminal_.read_keys(keys_);
        // Gone at the sysop's first key, or when the screen is drawn anew.
        if (!keys_.empty() || terminal_.resizes() != resizes) banner_.clear();
        if (!queue_keys()) {
            // At once, whatever the door takes: the bye goes if it can.
            std::string bye;
            put_status(bye, FrameType::bye, 0);
            ::send(sock_, bye.data(), bye.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            message = "detached; the door goes on";
            return true;
        }
        if (!terminal_.alive()) {
            message = "the terminal hung up";
            return true;
        }
        send_queued();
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
                draw();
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
int open_session(const std::string& path, HelloKind kind, int timeout_ms, FrameReader& reader,
                 std::string& error) {
    int why = 0;
    int fd = connect_to(path, why);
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
    // A terminal that cannot be drawn on is told before the door is disturbed;
    // without a terminal the door's answer (a refusal) still says the more.
    int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (std::string problem = tty >= 0 ? Terminal::type_problem(tty) : std::string();
        !problem.empty()) {
        std::fprintf(stderr, "%s: --attach: %s\n", program_name, problem.c_str());
        ::close(tty);
        return 1;
    }
    int sock = open_session(path, HelloKind::attach, answer_timeout_ms, reader, error);
    if (sock < 0) {
        std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        ::close(tty);
        return 1;
    }
    uint32_t pid = 0;
    if (reader.frame().type == FrameType::refused) {
        std::fprintf(stderr, "%s: %s: %s\n", program_name, path.c_str(),
                     shown_text(read_text(reader.frame())).c_str());
        ::close(sock);
        ::close(tty);
        return 1;
    }
    if (!read_welcome(reader.frame(), pid)) {
        std::fprintf(stderr, "%s: %s: the door does not speak this console's version\n",
                     program_name, path.c_str());
        ::close(sock);
        ::close(tty);
        return 1;
    }
    if (tty < 0) {
        std::fprintf(stderr, "%s: --attach: this needs a terminal\n", program_name);
        ::close(sock);
        return 1;
    }
    host::end_at_once_on_signals();
    std::unique_ptr<Terminal> terminal = Terminal::open(tty, error);
    if (!terminal) {
        host::release_end_signals();
        std::fprintf(stderr, "%s: --attach: %s\n", program_name, error.c_str());
        ::close(tty);
        ::close(sock);
        return 1;
    }
    std::string message;
    bool ok = false;
    {
        Attachment a(sock, tty, *terminal, path);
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

namespace {

// One node being asked, in a listing.
struct Probe {
    std::string path;
    int fd = -1;
    FrameReader reader;
    std::string hello;
    size_t hello_sent = 0;
    bool answered = false;
    bool gone = false;  // refused: a dead socket, no node
    NodeInfo info;
};

const char* state_name(NodeState s) {
    switch (s) {
        case NodeState::waiting: return "waiting";
        case NodeState::attached: return "attached";
        case NodeState::in_call: break;
    }
    return "in call";
}

// Asks every probe at once; each has until the one deadline for its whole answer.
void ask_all(std::vector<Probe>& probes) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(listing_timeout_ms);
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Probe*> of;
        for (Probe& p : probes) {
            if (p.fd < 0 || p.answered || p.gone) continue;
            short events = POLLIN;
            if (p.hello_sent < p.hello.size()) events |= POLLOUT;
            fds.push_back(pollfd{p.fd, events, 0});
            of.push_back(&p);
        }
        if (fds.empty()) return;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return;
        int rc = ::poll(fds.data(), fds.size(), int(left));
        if (rc < 0 && errno != EINTR) return;
        for (size_t i = 0; i < fds.size(); ++i) {
            Probe& p = *of[i];
            if (fds[i].revents & POLLOUT) {
                ssize_t n = ::send(p.fd, p.hello.data() + p.hello_sent,
                                   p.hello.size() - p.hello_sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) p.hello_sent += size_t(n);
            }
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            uint8_t buf[512];
            ssize_t n = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                p.gone = n < 0 && errno == ECONNREFUSED;
                ::close(p.fd);
                p.fd = -1;
                continue;
            }
            size_t used = 0;
            // Only a node-info answer counts; anything else is no answer.
            FrameReader::Status st = p.reader.feed(buf, size_t(n), used);
            if (st == FrameReader::Status::frame && read_node_info(p.reader.frame(), p.info)) {
                p.answered = true;
            } else if (st != FrameReader::Status::more) {
                ::close(p.fd);
                p.fd = -1;
            }
        }
    }
}

}  // namespace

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
    std::vector<Probe> probes;
    for (const std::string& name : names) {
        std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        Probe p;
        p.path = path;
        int why = 0;
        p.fd = connect_to(path, why);
        if (p.fd < 0) continue;  // a dead socket is not a node
        put_hello(p.hello, HelloKind::query);
        probes.push_back(std::move(p));
    }
    ask_all(probes);
    std::printf("SOCKET\tSTATE\tCALLER\tLINE\tMINUTES\tPID\n");
    for (Probe& p : probes) {
        if (p.fd >= 0) ::close(p.fd);
        if (p.gone) continue;
        // Names go through the same filter as the fields: a socket's name is
        // anyone's to choose.
        if (!p.answered) {
            std::printf("%s\tno answer\t-\t-\t-\t-\n", shown_text(p.path).c_str());
            continue;
        }
        std::printf("%s\t%s\t%s\t%s\t%d\t%u\n", shown_text(p.path).c_str(),
                    state_name(p.info.state), shown_text(p.info.caller).c_str(),
                    shown_text(p.info.line).c_str(), int(p.info.minutes_left),
                    unsigned(p.info.pid));
    }
    return 0;
}

}  // namespace pc
