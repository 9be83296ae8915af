// A headless door with a caller on a loopback telnet socket and its console
// on a Unix socket; the sysop attaches under tmux with --attach and uses
// every sysop key; detach, re-attach, refusals, a stale socket, garbage.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "door_process.h"
#include "support/callers.h"
#include "support/tmux_session.h"

namespace {

const char* const locked_at = "2026-12-24 12:00:00";
const char* const press_a_key = "<Press A Key To Continue>";

// Reads until `text` has come from the door; false after the time-out.
bool caller_saw(test::TelnetCaller& caller, const std::string& text, int timeout_ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (caller.data.find(text) == std::string::npos) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                           .count());
        if (left <= 0) return false;
        caller.read(caller.data.size() + 1, left);
    }
    return true;
}

// Waits (for another process) until pred holds.
template <typename Pred>
bool eventually(Pred pred, int timeout_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

// A listening socket nobody serves any more: what a door killed with -9 leaves.
void leave_stale_socket(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    listen(fd, 1);
    close(fd);
}

bool exists(const std::string& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

// A node: the example BBS with a remote caller at 38400 on a loopback
// telnet socket handed over as fd:N, the console on a socket.
struct Node {
    e2e::BbsTree tree;
    test::TempDir run_dir;
    std::string sock;
    std::unique_ptr<test::TelnetCaller> caller;
    std::unique_ptr<e2e::DoorProcess> door;

    explicit Node(const std::string& console = "socket", std::string socket_path = "",
                  const char* graphics = "GR") {
        sock = socket_path.empty() ? run_dir / "node1.sock" : socket_path;
        tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
        tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
        tree.set_line("TRIBBS/DOOR.SYS", 20, graphics);
        test::SocketPair pair = test::loopback_pair();
        caller = std::make_unique<test::TelnetCaller>(pair.caller);
        e2e::DoorOptions o;
        o.faketime = locked_at;
        o.machine = {console == "socket" ? "--console=socket:" + sock : "--console=" + console,
                     "--fossil=fd:" + std::to_string(pair.door)};
        o.keep_fds = {pair.door};
        o.timeout_ms = 60000;
        door = std::make_unique<e2e::DoorProcess>(tree, o);
        close(pair.door);
    }
    bool ready() { return caller_saw(*caller, press_a_key); }
};

std::string client_command(const std::string& sock, const std::string& shell = "/bin/sh") {
    return "sh -c " + test::shell_quote("SHELL=" + shell + " LANG=C.UTF-8 " + test::shell_quote(MIRWAY_BINARY) +
                                        " --attach=" + test::shell_quote(sock) + "; echo CLIENT-EXIT-$?");
}

// The sysop's terminal attached to a node.
struct Sysop {
    test::TmuxSession tmux;
    explicit Sysop(const Node& node, const std::string& shell = "/bin/sh")
        : tmux(client_command(node.sock, shell), 80, 25) {}
    bool attached() { return tmux.started() && tmux.wait_for("(38400F)") && tmux.wait_for(press_a_key); }
    // What the client said at its end: tmux's own notice of the pane's end
    // may have scrolled it off the visible rows.
    bool said(const std::string& text) {
        return eventually([&] {
            return tmux.tmux("capture-pane -p -S -50 -t t").find(text) != std::string::npos && tmux.pane_dead();
        });
    }
};

TEST(ConsoleSocket, AttachShowsWhatALocalConsoleShows) {
    // The same caller on a door whose console is the tmux pane itself; it
    // calls the test's listener (a descriptor cannot reach a tmux pane).
    e2e::BbsTree local_tree;
    local_tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
    local_tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
    test::LoopbackListener listener;
    test::TmuxSession local(
        "sh -c " + test::shell_quote("cd " + test::shell_quote(local_tree.mirway()) +
                                     " && LANG=C.UTF-8 exec faketime '" + locked_at + "' " +
                                     test::shell_quote(MIRWAY_BINARY) + " --drive=C:" +
                                     test::shell_quote(local_tree.dir.path()) +
                                     " --console=tty --fossil=connect:127.0.0.1:" + std::to_string(listener.port()) +
                                     " DOOR.CFG"),
        80, 25);
    int local_fd = listener.accept();
    ASSERT_GE(local_fd, 0) << local.capture();
    test::TelnetCaller local_caller(local_fd);
    ASSERT_TRUE(caller_saw(local_caller, press_a_key));
    ASSERT_TRUE(local.wait_for("(38400F)")) << local.capture();
    ASSERT_TRUE(local.wait_for(press_a_key)) << local.capture();

    Node node;
    ASSERT_TRUE(node.ready());
    Sysop sysop(node);
    ASSERT_TRUE(sysop.attached()) << sysop.tmux.capture();
    EXPECT_EQ(sysop.tmux.capture_rows(), local.capture_rows());
    EXPECT_EQ(sysop.tmux.capture(true), local.capture(true));
    local.send_keys("F9");
    sysop.tmux.send_keys("F9");
    EXPECT_TRUE(sysop.said("the door ended with status 0\nCLIENT-EXIT-0")) << sysop.tmux.capture();
    EXPECT_EQ(node.door->wait().status, 0);
    EXPECT_FALSE(exists(node.sock));
}

TEST(ConsoleSocket, TimeKeysHomeAndTheListing) {
    Node node;
    ASSERT_TRUE(node.ready());
    {
        Sysop sysop(node);
        ASSERT_TRUE(sysop.attached()) << sysop.tmux.capture();
        ASSERT_TRUE(sysop.tmux.wait_for("Time Left:  60")) << sysop.tmux.capture();
        sysop.tmux.send_keys("F6");
        EXPECT_TRUE(sysop.tmux.wait_for("Time Left:  55")) << sysop.tmux.capture();
        sysop.tmux.send_keys("F7");
        sysop.tmux.send_keys("F6");
        sysop.tmux.send_keys("F6");
        EXPECT_TRUE(sysop.tmux.wait_for("Time Left:  50")) << sysop.tmux.capture();
        sysop.tmux.send_keys("Home");
        EXPECT_TRUE(sysop.tmux.wait_for("[F9] Quit Door")) << sysop.tmux.capture();
        sysop.tmux.send_keys("Home");
        EXPECT_TRUE(sysop.tmux.wait_for("Time Left:  50")) << sysop.tmux.capture();
        // Ctrl-] detaches; the door goes on.
        sysop.tmux.send_keys("C-]");
        EXPECT_TRUE(sysop.said("detached; the door goes on\nCLIENT-EXIT-0")) << sysop.tmux.capture();
    }
    // The door's own state: a listing and a second attach both see 50
    // minutes. A dead node's socket beside it is not listed.
    leave_stale_socket(node.run_dir / "node0.sock");
    test::Child list({MIRWAY_BINARY, "--nodes=" + node.run_dir.path()}, {});
    EXPECT_EQ(list.wait(), 0);
    const std::string listed = node.sock + "\tJo Newcomer\tFOSSIL\t50\t";
    ASSERT_EQ(list.log.substr(0, listed.size()), listed) << list.log;
    // The last field is the door's pid (faketime's child).
    std::string pid = list.log.substr(listed.size());
    ASSERT_EQ(std::count(list.log.begin(), list.log.end(), '\n'), 1) << list.log;
    pid.pop_back();
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name, "mirway22");
    Sysop again(node);
    ASSERT_TRUE(again.attached()) << again.tmux.capture();
    EXPECT_TRUE(again.tmux.wait_for("Time Left:  50")) << again.tmux.capture();
    again.tmux.send_keys("F9");
    EXPECT_TRUE(again.said("the door ended with status 0")) << again.tmux.capture();
    EXPECT_EQ(node.door->wait().status, 0);
}

TEST(ConsoleSocket, ChatBothWaysInBothForms) {
    struct Case {
        const char* name;
        const char* graphics;  // DOOR.SYS line 20
        const char* started;
        const char* back;  // shown again at the end (the single stream stops at row 23)
    } cases[] = {
        {"split screen", "GR", "[ Chat Mode ]", press_a_key},
        {"single stream", "NG", "Chat mode entered", "GaMeS aRea To PaSS TiMe"},
    };
    for (const Case& c : cases) {
        Node node("socket", "", c.graphics);
        ASSERT_TRUE(node.ready()) << "case=" << c.name;
        Sysop sysop(node);
        ASSERT_TRUE(sysop.attached()) << "case=" << c.name << sysop.tmux.capture();
        sysop.tmux.send_keys("F10");
        ASSERT_TRUE(sysop.tmux.wait_for(c.started)) << "case=" << c.name << sysop.tmux.capture();
        sysop.tmux.send_keys("hello caller", true);
        EXPECT_TRUE(caller_saw(*node.caller, "hello caller")) << "case=" << c.name;
        node.caller->send("hello sysop");
        EXPECT_TRUE(sysop.tmux.wait_for("hello sysop")) << "case=" << c.name << sysop.tmux.capture();
        sysop.tmux.send_keys("Escape");
        EXPECT_TRUE(eventually([&] { return sysop.tmux.capture().find("hello sysop") == std::string::npos; }))
            << "case=" << c.name << sysop.tmux.capture();
        EXPECT_TRUE(sysop.tmux.wait_for(c.back)) << "case=" << c.name << sysop.tmux.capture();
        sysop.tmux.send_keys("F9");
        EXPECT_EQ(node.door->wait().status, 0) << "case=" << c.name;
    }
}

}  // namespace
