// The program's side of a console served on a Unix socket: one attached
// sysop at a time gets the page in frames and sends keys; the program never
// waits for the sysop, except while the shell runs for it.
#include "pc/host/console/console_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "pc/core/host_part.h"
#include "pc/core/machine.h"
#include "pc/core/send_buffer.h"
#include "pc/host/console/console_frames.h"
#include "pc/host/console/console_peer.h"
#include "pc/host/console/pace.h"
#include "pc/host/console/socket_binding.h"
#include "pc/host/process/signals.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/bios/screen_console.h"
#include "pc/models/bios/text_page.h"
#include "pc/models/bios/video.h"

namespace pc {

namespace {

using namespace console_wire;

// A connection that has not said hello by then is dropped.
constexpr int64_t hello_timeout_ns = 5'000'000'000;
// Output a client has not taken beyond this is given up for a fresh page.
constexpr size_t max_backlog_bytes = 32 * 1024;
constexpr size_t max_pending = 4;
// Unchanged cells between two changed runs sent rather than split.
constexpr size_t run_gap_cells = 8;
// At the end, the last page and the bye get this long to leave.
constexpr int bye_wait_ms = 1000;
constexpr size_t hello_frame_bytes = header_bytes + 2;
constexpr size_t key_frame_bytes = header_bytes + 2;

// A connection whose far end has closed, though nothing of it was read yet.
bool client_gone(const ConsolePeer& p) {
    char b = 0;
    return ::recv(p.fd, &b, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// The console itself: the machine's CON device (output kept on the page for
// an attach, and shown as headless), and a host part the loop serves.
class SocketConsole final : public Console, public HostPart {
public:
    SocketConsole(Machine& m, SocketBinding binding, std::unique_ptr<Console> headless)
        : m_(m),
          binding_(std::move(binding)),
          screen_(m, video_adapter(m), key_queue(m)),
          keys_(key_queue(m)),
          headless_(std::move(headless)) {}
    // Without a bye: the machine is going.
    ~SocketConsole() override {
        if (state_ == State::closed) return;
        for (auto& p : pending_) close_peer(p);
        close_peer(client_);
        ::close(binding_.listen_fd);
        remove_socket(binding_);
        host::remove_at_fatal_signal(nullptr);
    }

    void write(const char* data, size_t size) override {
        screen_.write(data, size);
        if (headless_) headless_->write(data, size);
    }
    bool read_line(char*, size_t) override { return false; }

    void pump(int64_t now_ns, bool fresh) override;
    void flush() override {
        if (state_ == State::serving) sync();
        if (state_ == State::ending && client_) write_out(*client_);
    }
    void watch(Watch& w) override;
    void woke(const Watch& w, int64_t now_ns) override;

    void keep_headless(std::unique_ptr<Console> headless) { headless_ = std::move(headless); }
    int run_shell(const char* banner);
    // The bye to an attached sysop, then the socket closed and removed.
    void close(int status);

private:
    // Serving: the page and keys. In the shell: only the shell's answer and
    // listings. Ending: only what is still to go out.
    enum class State { serving, in_shell, ending, closed };
    NodeInfo node_info() const;
    void on_hello(std::unique_ptr<ConsolePeer>& p, const Frame& f);
    void accept_new(int64_t now);
    void serve_pending(int64_t now);
    void serve_client();
    void serve_shell();
    void drop_client();
    void sync();

    Machine& m_;
    SocketBinding binding_;
    ScreenConsole screen_;
    KeyQueue& keys_;
    std::unique_ptr<Console> headless_;
    std::array<std::unique_ptr<ConsolePeer>, max_pending> pending_;
    std::unique_ptr<ConsolePeer> client_;
    TextPage sent_;  // what the client has been sent
    bool stale_ = true;
    State state_ = State::serving;
    bool shell_done_ = false;
    int32_t shell_status_ = -1;
    ConsolePace pace_;
};

NodeInfo SocketConsole::node_info() const {
    NodeInfo info;
    info.pid = uint32_t(::getpid());
    info.line = "local";
    info.state = client_                   ? NodeState::attached
                 : m_.waiting_for_caller() ? NodeState::waiting
                                           : NodeState::in_call;
    NodeStatus st;
    if (m_.node_status(st)) {
        st.caller[sizeof st.caller - 1] = '\0';
        st.line[sizeof st.line - 1] = '\0';
        info.caller = st.caller;
        info.line = st.line;
        info.minutes_left = int16_t(st.minutes_left);
    }
    return info;
}

// A hello on a waiting connection: a listing is answered, one sysop attaches.
void SocketConsole::on_hello(std::unique_ptr<ConsolePeer>& p, const Frame& f) {
    uint8_t client_version = 0;
    HelloKind kind = HelloKind::attach;
    if (!read_hello(f, client_version, kind)) {
        close_peer(p);
        return;
    }
    std::string out;
    if (client_version != version) {
        put_text(out, FrameType::refused,
                 "the door speaks console version " + std::to_string(version) + ", the client " +
                     std::to_string(client_version));
        answer_and_close(p, out);
        return;
    }
    if (kind == HelloKind::query) {
        put_node_info(out, node_info());
        answer_and_close(p, out);
        return;
    }
    if (client_ && client_gone(*client_)) drop_client();  // closed without a bye
    if (client_) {
        put_text(out, FrameType::refused,
                 "this node's console is held by process " + std::to_string(client_->pid) +
                     " (user id " + std::to_string(client_->uid) + ")");
        answer_and_close(p, out);
        return;
    }
    client_ = std::move(p);
    put_welcome(out, uint32_t(::getpid()));
    put_node_info(out, node_info());  // for the client's line on attaching
    client_->queue(out);
    stale_ = true;
    sync();
}

void SocketConsole::accept_new(int64_t now) {
    for (size_t tries = 0; tries < max_pending; ++tries) {
        int fd = ::accept4(binding_.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        auto p = std::make_unique<ConsolePeer>();
        p->fd = fd;
        p->since_ns = now;
        ucred cred{};
        socklen_t len = sizeof cred;
        p->stranger = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
                      (cred.uid != ::geteuid() && cred.uid != 0);
        p->pid = cred.pid;
        p->uid = cred.uid;
        // With every slot taken, the oldest waiting connection gives way.
        size_t slot = 0;
        for (size_t i = 0; i < max_pending; ++i) {
            if (!pending_[i]) {
                slot = i;
                break;
            }
            if (pending_[i]->since_ns < pending_[slot]->since_ns) slot = i;
        }
        close_peer(pending_[slot]);
        pending_[slot] = std::move(p);
    }
}

void SocketConsole::serve_pending(int64_t now) {
    accept_new(now);
    for (auto& p : pending_) {
        if (!p) continue;
        bool hello = false;
        Frame f;
        // Only the hello is read here: what follows it is the attached client's.
        read_frames(*p, hello_frame_bytes, [&](const Frame& got) {
            hello = true;
            f = got;
            return got.type == FrameType::hello;
        });
        bool timed_out = now - p->since_ns >= hello_timeout_ns;
        if (p->stranger && (hello || timed_out) && !p->gone) {
            std::string out;
            put_text(out, FrameType::refused,
                     "this console admits only the door's own user (user id " +
                         std::to_string(::geteuid()) + ") or root");
            answer_and_close(p, out);
        } else if (hello && !p->gone) {
            on_hello(p, f);
        } else if (p->gone || timed_out) {
            close_peer(p);
        }
    }
}

void SocketConsole::drop_client() {
    close_peer(client_);
    stale_ = true;
}

void SocketConsole::serve_client() {
    if (!client_) return;
    ConsolePeer& c = *client_;
    int room = keys_.room();
    // No more keys than the BIOS buffer takes: the rest wait in the socket.
    read_frames(c, size_t(keys_.room()) * key_frame_bytes, [&](const Frame& f) {
        uint16_t key = 0;
        if (read_key(f, key)) {
            keys_.push(key);
            return true;
        }
        return f.type == FrameType::shell_done;  // a bye, or what only a program sends, ends it
    });
    if (keys_.room() < room) m_.note_activity();  // a key came for the program
    write_out(c);
    if (c.gone) drop_client();
}

void SocketConsole::serve_shell() {
    if (!client_) return;
    ConsolePeer& c = *client_;
    write_out(c);
    read_frames(c, 4096, [&](const Frame& f) {
        if (read_status(f, shell_status_) && f.type == FrameType::shell_done) {
            shell_done_ = true;
            return true;
        }
        return f.type == FrameType::key;  // keys typed meanwhile are dropped
    });
    if (c.gone) drop_client();
}

// Sends the client what changed on the page since it was last sent; a
// client that is too far behind gets the whole page once it has caught up.
void SocketConsole::sync() {
    if (!client_) return;
    ConsolePeer& c = *client_;
    pace_.drawn(m_.clock.monotonic_ns());
    write_out(c);
    if (c.gone) {
        drop_client();
        return;
    }
    if (c.backlog() > max_backlog_bytes) stale_ = true;
    if (stale_ && c.backlog() > 0) return;
    TextPage page = text_page_of(video_adapter(m_), m_.memory);
    std::string out;
    if (stale_) {
        put_state(out, page);
        put_cells(out, page, 0, TextPage::cell_count);
        stale_ = false;
    } else {
        const Cursor& a = page.cursor;
        const Cursor& b = sent_.cursor;
        if (page.mode != sent_.mode || page.display_enabled != sent_.display_enabled ||
            a.row != b.row || a.col != b.col || a.start_line != b.start_line ||
            a.end_line != b.end_line || page.bells != sent_.bells)
            put_state(out, page);
        size_t n = TextPage::cell_count;
        for (size_t i = 0; i < n;) {
            if (page.cells[i] == sent_.cells[i]) {
                ++i;
                continue;
            }
            size_t end = i + 1, gap = 0;
            for (size_t j = end; j < n && gap <= run_gap_cells; ++j) {
                if (page.cells[j] != sent_.cells[j]) {
                    end = j + 1;
                    gap = 0;
                } else {
                    ++gap;
                }
            }
            put_cells(out, page, i, end - i);
            i = end;
        }
    }
    sent_ = page;
    c.queue(out);
    write_out(c);
    if (c.gone) drop_client();
}

void SocketConsole::pump(int64_t now_ns, bool fresh) {
    if (state_ == State::ending || state_ == State::closed) return;
    if (state_ == State::in_shell) {
        // Listings are answered meanwhile; a second attach is told who holds the node.
        serve_pending(now_ns);
        serve_shell();
        return;
    }
    if (pace_.look_due(now_ns, fresh)) serve_pending(now_ns);
    if (client_ && pace_.draw_due(now_ns)) sync();
}

// The client's keys are taken after a wait of the program's only, never while
// it is busy or only looks: a sysop's key flood then leaves the BIOS buffer
// empty now and then, and the program's key loop looks at the caller's line.
void SocketConsole::woke(const Watch&, int64_t now_ns) {
    if (state_ != State::serving) return;
    serve_client();
    serve_pending(now_ns);
}

void SocketConsole::watch(Watch& w) {
    if (state_ == State::closed) return;
    if (state_ == State::ending) {
        if (client_ && client_->backlog() > 0) w.add(client_->fd, POLLOUT);
        return;
    }
    w.add(binding_.listen_fd, POLLIN);
    for (auto& p : pending_)
        if (p) w.add(p->fd, POLLIN);
    if (!client_) return;
    short events = 0;
    // With the key buffer full the socket is not read, so it must not wake a
    // wait (in the shell, keys are read and dropped).
    if (state_ == State::in_shell || keys_.room() > 0) events |= POLLIN;
    if (client_->backlog() > 0) events |= POLLOUT;
    if (events) w.add(client_->fd, events);
}

int SocketConsole::run_shell(const char* banner) {
    if (!client_) return -1;
    sync();
    if (!client_) return -1;
    std::string out;
    put_text(out, FrameType::shell, banner);
    client_->queue(out);
    state_ = State::in_shell;
    shell_done_ = false;
    shell_status_ = -1;
    // An end asked for meanwhile (an end signal) does not wait for the sysop's shell.
    m_.wait_until([this] { return shell_done_ || !client_ || m_.end_pending(); }, -1);
    state_ = State::serving;
    return shell_done_ ? shell_status_ : -1;
}

void SocketConsole::close(int status) {
    if (state_ == State::closed) return;
    state_ = State::serving;
    if (client_) {
        sync();
        if (client_) {
            std::string out;
            put_status(out, FrameType::bye, status);
            client_->queue(out);
            // The last page and the bye get a moment to leave; a client that
            // takes nothing does not hold the end up.
            state_ = State::ending;
            write_out(*client_);
            m_.wait_until([this] { return client_->gone || client_->backlog() == 0; },
                          m_.clock.monotonic_ns() + int64_t{bye_wait_ms} * 1'000'000);
            close_peer(client_);
        }
    }
    state_ = State::closed;
    for (auto& p : pending_) close_peer(p);
    ::close(binding_.listen_fd);
    remove_socket(binding_);
    host::remove_at_fatal_signal(nullptr);
}

SocketConsole* socket_console(Machine& m) { return dynamic_cast<SocketConsole*>(&m.console()); }

}  // namespace

bool start_socket_console(Machine& m, std::string& error) {
    if (socket_console(m)) {
        error = "the console is already in use";
        return false;
    }
    SocketBinding b;
    b.path = m.config.console_socket;
    // Made absolute now: the program may change its directory, and the socket
    // is removed by name at the end.
    if (!b.path.empty() && b.path[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) {
            error = b.path + ": " + std::strerror(errno);
            return false;
        }
        b.path = std::string(cwd) + "/" + b.path;
    }
    if (!bind_console(b, error)) return false;
    host::remove_at_fatal_signal(b.path.c_str());
    auto console = std::make_unique<SocketConsole>(m, std::move(b), nullptr);
    SocketConsole& s = *console;
    s.keep_headless(m.set_console(std::move(console)));
    m.serve(s);
    return true;
}

void stop_socket_console(Machine& m, int status) {
    SocketConsole* s = socket_console(m);
    if (!s) return;
    s->close(status);
    m.stop_serving(*s);
}

bool socket_console_shell(Machine& m, const char* banner, int& status) {
    SocketConsole* s = socket_console(m);
    if (!s) return false;
    status = s->run_shell(banner);
    return true;
}

}  // namespace pc
