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

#include "pc/core/machine.h"
#include "pc/core/pc.h"
#include "pc/host/console/console_frames.h"
#include "pc/host/process/signals.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/bios/screen_console.h"
#include "pc/models/bios/text_page.h"
#include "pc/models/bios/video.h"

namespace pc {

namespace {

using namespace console_wire;

// The page goes out at every wait, and at most this often during bursts.
constexpr int64_t burst_sync_ns = 40'000'000;
// The socket is looked at after every wait, and at least this often otherwise.
constexpr int64_t io_check_ns = 10'000'000;
// A connection that has not said hello by then is dropped.
constexpr int64_t hello_timeout_ns = 5'000'000'000;
// Output a client has not taken beyond this is given up for a fresh page.
constexpr size_t max_backlog_bytes = 32 * 1024;
constexpr size_t max_pending = 4;
constexpr int listen_backlog = 8;
// Unchanged cells between two changed runs sent rather than split.
constexpr size_t run_gap_cells = 8;
// At the end, the last page and the bye get this long to leave.
constexpr int bye_wait_ms = 1000;
constexpr size_t hello_frame_bytes = header_bytes + 2;
constexpr size_t key_frame_bytes = header_bytes + 2;

// One connection: waiting for its hello, or the attached sysop.
struct Peer {
    int fd = -1;
    pid_t pid = 0;
    uid_t uid = 0;
    int64_t since_ns = 0;
    FrameReader reader;
    std::string out;
    size_t out_sent = 0;
    bool gone = false;
    // Another user: refused once its hello has been read, so closing leaves
    // nothing unread behind, which would reset the connection before the
    // refusal is read.
    bool stranger = false;
    size_t backlog() const { return out.size() - out_sent; }
};

// CON output goes to the page (kept for an attach) and as headless.
class SocketCon final : public Console {
public:
    SocketCon(Machine& m, std::unique_ptr<Console> headless)
        : screen_(m), headless_(std::move(headless)) {}
    void write(const char* data, size_t size) override {
        screen_.write(data, size);
        headless_->write(data, size);
    }
    bool read_line(char*, size_t) override { return false; }

private:
    ScreenConsole screen_;
    std::unique_ptr<Console> headless_;
};

struct Server {
    Machine* m = nullptr;
    std::string path;
    int listen_fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::array<std::unique_ptr<Peer>, max_pending> pending;
    std::unique_ptr<Peer> client;
    TextPage sent;  // what the client has been sent
    bool stale = true;
    bool in_shell = false;
    bool waited = false;
    uint32_t entries = 0;
    int64_t last_sync_ns = 0;
    int64_t last_io_ns = 0;
};
Server* server = nullptr;

void (*node_status_source)(NodeStatus&) = nullptr;

// --- binding ---

bool make_address(const std::string& path, sockaddr_un& addr, std::string& error) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        error = "--console=socket:" + path + ": the path is empty or too long for a socket";
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether a program answers at the socket: a refused connection means it is gone.
bool answers(const sockaddr_un& addr, int& error) {
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        error = errno;
        return true;
    }
    int rc = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    error = rc == 0 ? 0 : errno;
    ::close(probe);
    return rc == 0 || error == EAGAIN || error == EINPROGRESS;
}

bool bind_console(Server& s, std::string& error) {
    sockaddr_un addr;
    if (!make_address(s.path, addr, error)) return false;
    const std::string what = "--console=socket:" + s.path + ": ";
    struct stat st {};
    if (::lstat(s.path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = what + "something that is not a socket is there";
            return false;
        }
        int why = 0;
        if (answers(addr, why)) {
            error = what + "another door's console is live there";
            return false;
        }
        if (why != ECONNREFUSED) {
            error = what + std::strerror(why);
            return false;
        }
        if (::unlink(s.path.c_str()) != 0 && errno != ENOENT) {
            error = what + "cannot replace the stale socket: " + std::strerror(errno);
            return false;
        }
    } else if (errno != ENOENT) {
        error = what + std::strerror(errno);
        return false;
    }
    s.listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s.listen_fd < 0) {
        error = what + std::strerror(errno);
        return false;
    }
    // Owner-only from the moment it exists, whatever the umask.
    mode_t old_mask = ::umask(0177);
    int rc = ::bind(s.listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    int bind_errno = errno;
    ::umask(old_mask);
    if (rc != 0 || ::chmod(s.path.c_str(), 0600) != 0 ||
        ::listen(s.listen_fd, listen_backlog) != 0 || ::stat(s.path.c_str(), &st) != 0) {
        if (rc == 0) {
            bind_errno = errno;
            ::unlink(s.path.c_str());
        }
        error = what + std::strerror(bind_errno);
        ::close(s.listen_fd);
        s.listen_fd = -1;
        return false;
    }
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    return true;
}

// Removes the socket unless someone else's is there by now.
void remove_socket(const Server& s) {
    struct stat st {};
    if (::lstat(s.path.c_str(), &st) == 0 && st.st_dev == s.dev && st.st_ino == s.ino)
        ::unlink(s.path.c_str());
}

// --- connections ---

void write_out(Peer& p) {
    while (!p.gone && p.out_sent < p.out.size()) {
        ssize_t n = ::send(p.fd, p.out.data() + p.out_sent, p.out.size() - p.out_sent,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            p.gone = true;
            break;
        }
        p.out_sent += size_t(n);
    }
    if (p.out_sent == p.out.size()) {
        p.out.clear();
        p.out_sent = 0;
    } else if (p.out_sent >= max_backlog_bytes) {
        p.out.erase(0, p.out_sent);
        p.out_sent = 0;
    }
}

// Closes a connection; what it sent and we never read is taken first, so
// our last frame reaches it rather than a reset.
void close_peer(std::unique_ptr<Peer>& p) {
    if (!p) return;
    // At most a little: a client that keeps sending does not hold the end up.
    char scratch[256];
    for (int i = 0; i < 256 && ::recv(p->fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(p->fd);
    p.reset();
}

// A short answer and the end of the connection.
void answer_and_close(std::unique_ptr<Peer>& p) {
    write_out(*p);
    close_peer(p);
}

// Reads at most max_bytes into frames, calling handle for each; marks the
// peer gone at its end of input, an error or a bad stream.
template <typename Handle>
void read_frames(Peer& p, size_t max_bytes, Handle handle) {
    uint8_t buf[512];
    while (!p.gone && max_bytes > 0) {
        size_t want = max_bytes < sizeof buf ? max_bytes : sizeof buf;
        ssize_t n = ::recv(p.fd, buf, want, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            p.gone = true;
            return;
        }
        max_bytes -= size_t(n);
        size_t off = 0;
        while (off < size_t(n) && !p.gone) {
            size_t used = 0;
            FrameReader::Status st = p.reader.feed(buf + off, size_t(n) - off, used);
            off += used;
            if (st == FrameReader::Status::bad) p.gone = true;
            if (st == FrameReader::Status::frame && !handle(p.reader.frame())) p.gone = true;
        }
        if (size_t(n) < want) return;
    }
}

NodeInfo node_info() {
    NodeInfo info;
    info.pid = uint32_t(::getpid());
    info.line = "local";
    if (node_status_source) {
        NodeStatus st;
        node_status_source(st);
        st.caller[sizeof st.caller - 1] = '\0';
        st.line[sizeof st.line - 1] = '\0';
        info.caller = st.caller;
        info.line = st.line;
        info.minutes_left = int16_t(st.minutes_left);
    }
    return info;
}

void sync(Server& s);

// A hello on a waiting connection: a listing is answered, one sysop attaches.
void on_hello(Server& s, std::unique_ptr<Peer>& p, const Frame& f) {
    uint8_t client_version = 0;
    HelloKind kind = HelloKind::attach;
    if (!read_hello(f, client_version, kind)) {
        close_peer(p);
        return;
    }
    if (client_version != version) {
        put_text(p->out, FrameType::refused,
                 "the door speaks console version " + std::to_string(version) + ", the client " +
                     std::to_string(client_version));
        answer_and_close(p);
        return;
    }
    if (kind == HelloKind::query) {
        put_node_info(p->out, node_info());
        answer_and_close(p);
        return;
    }
    if (s.client) {
        put_text(p->out, FrameType::refused,
                 "this node's console is held by process " + std::to_string(s.client->pid) +
                     " (user id " + std::to_string(s.client->uid) + ")");
        answer_and_close(p);
        return;
    }
    s.client = std::move(p);
    put_welcome(s.client->out, uint32_t(::getpid()));
    s.stale = true;
    sync(s);
}

void accept_new(Server& s, int64_t now) {
    for (size_t tries = 0; tries < max_pending; ++tries) {
        int fd = ::accept4(s.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        auto p = std::make_unique<Peer>();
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
            if (!s.pending[i]) {
                slot = i;
                break;
            }
            if (s.pending[i]->since_ns < s.pending[slot]->since_ns) slot = i;
        }
        close_peer(s.pending[slot]);
        s.pending[slot] = std::move(p);
    }
}

void serve_pending(Server& s, int64_t now) {
    accept_new(s, now);
    for (auto& p : s.pending) {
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
            put_text(p->out, FrameType::refused,
                     "this console admits only the door's own user (user id " +
                         std::to_string(::geteuid()) + ") or root");
            answer_and_close(p);
        } else if (hello && !p->gone) {
            on_hello(s, p, f);
        } else if (p->gone || timed_out) {
            close_peer(p);
        }
    }
}

void drop_client(Server& s) {
    close_peer(s.client);
    s.stale = true;
}

void serve_client(Server& s) {
    if (!s.client) return;
    Peer& c = *s.client;
    KeyQueue& keys = *s.m->keys;
    // No more keys than the BIOS buffer takes: the rest wait in the socket.
    read_frames(c, size_t(keys.room()) * key_frame_bytes, [&](const Frame& f) {
        uint16_t key = 0;
        if (read_key(f, key)) {
            keys.push(key);
            return true;
        }
        return f.type == FrameType::shell_done;  // a bye, or what only a program sends, ends it
    });
    write_out(c);
    if (c.gone) drop_client(s);
}

// Sends the client what changed on the page since it was last sent; a
// client that is too far behind gets the whole page once it has caught up.
void sync(Server& s) {
    if (!s.client) return;
    Peer& c = *s.client;
    s.last_sync_ns = s.m->clock.monotonic_ns();
    write_out(c);
    if (c.gone) {
        drop_client(s);
        return;
    }
    if (c.backlog() > max_backlog_bytes) s.stale = true;
    if (s.stale && c.backlog() > 0) return;
    TextPage page = text_page_of(*s.m->video, s.m->memory);
    if (s.stale) {
        put_state(c.out, page);
        put_cells(c.out, page, 0, TextPage::cell_count);
        s.stale = false;
    } else {
        const Cursor& a = page.cursor;
        const Cursor& b = s.sent.cursor;
        if (page.mode != s.sent.mode || page.display_enabled != s.sent.display_enabled ||
            a.row != b.row || a.col != b.col || a.start_line != b.start_line ||
            a.end_line != b.end_line || page.bells != s.sent.bells)
            put_state(c.out, page);
        size_t n = TextPage::cell_count;
        for (size_t i = 0; i < n;) {
            if (page.cells[i] == s.sent.cells[i]) {
                ++i;
                continue;
            }
            size_t end = i + 1, gap = 0;
            for (size_t j = end; j < n && gap <= run_gap_cells; ++j) {
                if (page.cells[j] != s.sent.cells[j]) {
                    end = j + 1;
                    gap = 0;
                } else {
                    ++gap;
                }
            }
            put_cells(c.out, page, i, end - i);
            i = end;
        }
    }
    s.sent = page;
    write_out(c);
    if (c.gone) drop_client(s);
}

void pump(Server& s) {
    if (s.in_shell) return;
    if (!s.waited && (++s.entries & 63) != 0) return;
    int64_t now = s.m->clock.monotonic_ns();
    if (s.waited || now - s.last_io_ns >= io_check_ns) {
        s.waited = false;
        s.last_io_ns = now;
        serve_pending(s, now);
        serve_client(s);
    }
    if (s.client && now - s.last_sync_ns >= burst_sync_ns) sync(s);
}

void add_wait_fds(Server& s, std::vector<pollfd>& fds) {
    s.waited = true;
    fds.push_back(pollfd{s.listen_fd, POLLIN, 0});
    for (auto& p : s.pending)
        if (p) fds.push_back(pollfd{p->fd, POLLIN, 0});
    if (!s.client) return;
    short events = 0;
    // With the key buffer full the socket is not read, so it must not wake a wait.
    if (s.m->keys->room() > 0) events |= POLLIN;
    if (s.client->backlog() > 0) events |= POLLOUT;
    if (events) fds.push_back(pollfd{s.client->fd, events, 0});
}

void install_hooks(Machine& m) {
    Machine* mp = &m;
    m.pump_hooks.push_back([mp] {
        if (server && server->m == mp) pump(*server);
    });
    m.flush_hooks.push_back([mp] {
        if (server && server->m == mp && !server->in_shell) sync(*server);
    });
    m.wait_fds.push_back([mp](std::vector<pollfd>& fds) {
        if (server && server->m == mp && !server->in_shell) add_wait_fds(*server, fds);
    });
}

}  // namespace

void set_node_status_source(void (*source)(NodeStatus& status)) { node_status_source = source; }

bool start_socket_console(Machine& m, std::string& error) {
    auto s = std::make_unique<Server>();
    s->m = &m;
    s->path = m.config.console_socket;
    // Made absolute now: the program may change its directory, and the socket
    // is removed by name at the end.
    if (!s->path.empty() && s->path[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) {
            error = s->path + ": " + std::strerror(errno);
            return false;
        }
        s->path = std::string(cwd) + "/" + s->path;
    }
    if (!bind_console(*s, error)) return false;
    if (server) {
        ::close(s->listen_fd);
        remove_socket(*s);
        error = "the console is already in use";
        return false;
    }
    host::remove_at_fatal_signal(s->path.c_str());
    m.console = std::make_unique<SocketCon>(m, std::move(m.console));
    server = s.release();
    install_hooks(m);
    return true;
}

void stop_socket_console(Machine& m, int status) {
    if (!server || server->m != &m) return;
    Server& s = *server;
    s.in_shell = false;
    if (s.client) {
        sync(s);
        if (s.client) {
            put_status(s.client->out, FrameType::bye, status);
            // The last page and the bye get a moment to leave; a client that
            // takes nothing does not hold the end up.
            int64_t deadline = m.clock.monotonic_ns() + int64_t{bye_wait_ms} * 1'000'000;
            for (;;) {
                write_out(*s.client);
                if (s.client->gone || s.client->backlog() == 0) break;
                int64_t left_ms = (deadline - m.clock.monotonic_ns()) / 1'000'000;
                if (left_ms <= 0) break;
                pollfd p{s.client->fd, POLLOUT, 0};
                m.clock.wait(&p, 1, int(left_ms));
            }
            close_peer(s.client);
        }
    }
    for (auto& p : s.pending) close_peer(p);
    ::close(s.listen_fd);
    remove_socket(s);
    host::remove_at_fatal_signal(nullptr);
    server = nullptr;
    delete &s;
}

bool socket_console_shell(const char* banner, int& status) {
    if (!server) return false;
    Server& s = *server;
    status = -1;
    if (!s.client) return true;
    sync(s);
    if (!s.client) return true;
    put_text(s.client->out, FrameType::shell, banner);
    s.in_shell = true;
    bool done = false;
    // An end asked for meanwhile (an end signal) does not wait for the sysop's shell.
    while (s.client && !done && !s.m->end_pending()) {
        Peer& c = *s.client;
        write_out(c);
        std::vector<pollfd> fds;
        fds.push_back(pollfd{c.fd, short(POLLIN | (c.backlog() > 0 ? POLLOUT : 0)), 0});
        fds.push_back(pollfd{s.listen_fd, POLLIN, 0});
        if (host::end_signal_fd() >= 0) fds.push_back(pollfd{host::end_signal_fd(), POLLIN, 0});
        for (auto& p : s.pending)
            if (p) fds.push_back(pollfd{p->fd, POLLIN, 0});
        s.m->clock.wait(fds.data(), fds.size(), 1000);
        // Listings are answered meanwhile; a second attach is told who holds the node.
        serve_pending(s, s.m->clock.monotonic_ns());
        read_frames(c, 4096, [&](const Frame& f) {
            if (read_status(f, status) && f.type == FrameType::shell_done) {
                done = true;
                return true;
            }
            return f.type == FrameType::key;  // keys typed meanwhile are dropped
        });
        if (c.gone) drop_client(s);
    }
    s.in_shell = false;
    return true;
}

}  // namespace pc
