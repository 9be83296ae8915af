// The attach client and the node listing against stand-in doors of the
// test's own: a door that stops taking keys, a door that asks for a shell
// nobody asked for, nodes that answer slowly or not at all, socket names
// meant to forge lines.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pc/host/console/console_frames.h"
#include "support/callers.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

namespace wire = pc::console_wire;
using Clock = std::chrono::steady_clock;

int listen_at(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Frames from a connection until one of `type` (false at the end or after timeout_ms).
bool read_until_frame(int fd, wire::FrameReader& r, wire::FrameType type, wire::Frame& got,
                      int timeout_ms = 10000) {
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        uint8_t b = 0;
        if (recv(fd, &b, 1, 0) != 1) return false;
        size_t used = 0;
        if (r.feed(&b, 1, used) == wire::FrameReader::Status::frame && r.frame().type == type) {
            got = r.frame();
            return true;
        }
    }
    return false;
}

// A stand-in door on a console socket: it welcomes one client and shows it a
// page, then does what the test gives it to do with the connection.
struct StandInDoor {
    std::string path;
    int listener = -1;
    std::thread thread;
    explicit StandInDoor(const std::string& p, std::function<void(int fd)> then) : path(p) {
        listener = listen_at(path);
        thread = std::thread([this, then] {
            int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            std::string hello;
            test::read_until(fd, hello, 5, 5000);
            std::string out;
            wire::put_welcome(out, uint32_t(getpid()));
            pc::TextPage page;
            const std::string text = "STAND-IN DOOR PAGE";
            for (size_t i = 0; i < page.cells.size(); ++i)
                page.cells[i] = uint16_t(0x0700 | (i < text.size() ? uint8_t(text[i]) : ' '));
            wire::put_state(out, page);
            wire::put_cells(out, page, 0, pc::TextPage::cell_count);
            send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            then(fd);
            close(fd);
        });
    }
    ~StandInDoor() {
        shutdown(listener, SHUT_RDWR);
        if (thread.joinable()) thread.join();
        close(listener);
    }
};

// Waits for the client's end: its socket closes.
void until_the_client_goes(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    poll(&p, 1, 20000);
}

std::string client(const std::string& sock, const std::string& shell = "/bin/sh") {
    return "sh -c " + test::shell_quote(
                          "SHELL=" + shell + " LANG=C.UTF-8 " + test::shell_quote(MIRWAY_BINARY) +
                          " --attach=" + test::shell_quote(sock) + "; echo CLIENT-EXIT-$?");
}

// The door takes no keys (its socket is never read): the client goes on
// reading the terminal, drops what it cannot queue, says so, and Ctrl-]
// still detaches at once.
TEST(AttachClient, ADoorThatTakesNoKeysDoesNotHoldTheClient) {
    test::TempDir dir;
    StandInDoor door(dir / "node.sock", until_the_client_goes);
    test::TmuxSession tmux(client(door.path), 80, 25);
    ASSERT_TRUE(tmux.wait_for("STAND-IN DOOR PAGE")) << tmux.capture();
    for (int i = 0; i < 40; ++i) tmux.send_keys(std::string(2000, 'k'), true);
    EXPECT_TRUE(tmux.wait_for("The door takes no keys now")) << tmux.capture();
    auto start = Clock::now();
    tmux.send_keys("C-]");
    EXPECT_TRUE(tmux.wait_for("CLIENT-EXIT-0")) << tmux.capture();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_LT(ms, 5000);
}

// A shell frame runs the sysop's shell only in answer to the sysop's own
// ALT+D; one nobody asked for is answered as a shell that could not start.
TEST(AttachClient, TheShellRunsOnlyWhenTheSysopAsked) {
    for (bool asked : {false, true}) {
        test::TempDir dir;
        const std::string marker = dir / "shell-ran";
        const std::string shell = dir.write("shell.sh", "#!/bin/sh\ntouch " + marker + "\n");
        chmod(shell.c_str(), 0755);
        std::atomic<int> status{-99};
        StandInDoor door(dir / "node.sock", [&](int fd) {
            wire::FrameReader r;
            wire::Frame f;
            if (asked) {
                // Until the sysop's ALT+D comes.
                for (;;) {
                    if (!read_until_frame(fd, r, wire::FrameType::key, f)) return;
                    uint16_t key = 0;
                    if (wire::read_key(f, key) && key == 0x2000) break;
                }
            }
            std::string out;
            wire::put_text(out, wire::FrameType::shell,
                           "BANNER\x9b"
                           "2J\xc2\x9d"
                           "0;x\x07\n");
            send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (!read_until_frame(fd, r, wire::FrameType::shell_done, f)) return;
            int32_t st = -1;
            wire::read_status(f, st);
            status = st;
            out.clear();
            wire::put_status(out, wire::FrameType::bye, 0);
            send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            until_the_client_goes(fd);
        });
        test::TmuxSession tmux(client(door.path, shell), 80, 25);
        if (asked) {
            ASSERT_TRUE(tmux.wait_for("STAND-IN DOOR PAGE")) << tmux.capture();
            tmux.send_keys("M-d");
        }
        EXPECT_TRUE(tmux.wait_for("CLIENT-EXIT-0")) << "case=asked " << asked << tmux.capture();
        struct stat st {};
        EXPECT_EQ(stat(marker.c_str(), &st) == 0, asked) << "case=asked " << asked;
        EXPECT_EQ(status, asked ? 0 : -1) << "case=asked " << asked;
    }
}

// A listing asks every node at once and gives each one second for its whole
// answer: a node that drips its answer and twenty that never answer cost a
// second or so, and each is marked; a name meant to forge a line is shown
// harmless.
TEST(NodeListing, SlowAndSilentNodesCostOneSecondAndAreMarked) {
    test::TempDir dir;
    std::vector<int> silent;
    for (int i = 0; i < 20; ++i) silent.push_back(listen_at(dir / ("silent" + std::to_string(i))));
    std::atomic<bool> stop{false};
    int drip_listener = listen_at(dir / "drip");
    std::thread drip([&] {
        int fd = accept(drip_listener, nullptr, nullptr);
        std::string answer;
        wire::put_node_info(answer, {1, wire::NodeState::in_call, 5, "COM1", "Slow Caller"});
        for (char c : answer) {
            if (stop) break;
            send(fd, &c, 1, MSG_NOSIGNAL);
            pollfd none{-1, 0, 0};
            poll(&none, 0, 900);
        }
        close(fd);
    });
    const std::string forged = dir / "node\x1b]0;forged\x07\nFAKE\tin call";
    silent.push_back(listen_at(forged));
    auto start = Clock::now();
    test::Child list({MIRWAY_BINARY, "--nodes=" + dir.path()}, {});
    EXPECT_EQ(list.wait(), 0);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    stop = true;
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(std::count(list.log.begin(), list.log.end(), '\n'), 1 + 22) << list.log;
    EXPECT_NE(list.log.find(dir / "drip\tno answer"), std::string::npos) << list.log;
    EXPECT_NE(list.log.find(dir / "silent7\tno answer"), std::string::npos) << list.log;
    EXPECT_EQ(list.log.find('\x1b'), std::string::npos) << list.log;
    EXPECT_EQ(list.log.find('\x07'), std::string::npos) << list.log;
    drip.join();
    close(drip_listener);
    for (int fd : silent) close(fd);
}

TEST(NodeListing, AnEmptyDirectoryGivesTheHeaderOnly) {
    test::TempDir dir;
    test::Child list({MIRWAY_BINARY, "--nodes=" + dir.path()}, {});
    EXPECT_EQ(list.wait(), 0);
    EXPECT_EQ(list.log, "SOCKET\tSTATE\tCALLER\tLINE\tMINUTES\tPID\n");
}

}  // namespace
