// A headless door with a caller on a loopback telnet socket and its console
// on a Unix socket; the sysop attaches under tmux with --attach and uses
// every sysop key; detach, re-attach, refusals, a stale socket, garbage.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "door_process.h"
#include "pc/host/console/console_frames.h"
#include "support/callers.h"
#include "support/tmux_session.h"

namespace {

// Doors on a socket and doors on a terminal start from the same clock, so what they draw can be
// compared row by row.
const char* const locked_at = "2026-12-24 12:00:00";
const char* const press_a_key = "<Press A Key To Continue>";
// The end of the line the client shows on attaching. Tests wait for it to come and then to go,
// because it covers part of the screen.
const char* const attach_keys = "Ctrl-] detaches, ESC ends chat.";

using e2e::eventually;

// lstat looks at the name itself, so a socket nobody listens on still counts, and so does a link
// that leads nowhere.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A node: the example BBS with a remote caller at 38400 on a loopback
// telnet socket handed over as fd:N, the console on a socket.
struct Node {
    e2e::BbsTree tree;
    // A directory for this node alone, so that a --nodes listing of it shows no other test's door.
    test::TempDir run_dir;
    std::string sock;
    std::unique_ptr<test::TelnetCaller> caller;
    // Declared last and so destroyed first: the door goes before the caller's connection and
    // before the directories it works in.
    std::unique_ptr<e2e::DoorProcess> door;

    // The console value "socket" is turned into --console=socket: with the path, and any other
    // value is passed on as it stands. Tests that put several doors on one path, or a file in its
    // place, give socket_path; otherwise the socket lies in run_dir.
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
        // The door holds its own copy. Were this one left open, the caller's connection would
        // outlast the door.
        close(pair.door);
    }
    // True once the caller has the lock page. Tests call it before they attach, so that the door
    // is known to be up and its console served.
    bool ready() { return caller->read_text(press_a_key); }
};

// The client has shown the page and its line on attaching, and the line is
// gone again (a resize draws the screen anew without it).
bool past_attach_line(const test::TmuxSession& tmux) {
    // Seeing the line first matters: the check for its absence below would otherwise pass on a
    // screen where it has not yet appeared.
    if (!tmux.wait_for(attach_keys) || !tmux.wait_for(press_a_key)) return false;
    // One row more and back again makes two resizes, and leaves the terminal at the 80 by 25 that
    // the row comparisons count on.
    tmux.tmux("resize-window -t t -x 80 -y 26");
    tmux.tmux("resize-window -t t -x 80 -y 25");
    return eventually([&] { return tmux.capture().find(attach_keys) == std::string::npos; });
}

// The sysop's terminal attached to a node.
struct Sysop {
    test::TmuxSession tmux;
    // The shell is the one ALT+D would start on the client's side.
    explicit Sysop(const Node& node, const std::string& shell = "/bin/sh")
        : tmux(e2e::attach_command(node.sock, shell), 80, 25) {}
    bool attached() {
        // The wait for the status line comes last because the resizes have just had the screen
        // drawn anew. After a true result a capture holds the page and the status line without the
        // attach line.
        return tmux.started() && past_attach_line(tmux) && tmux.wait_for("(38400F)");
    }
    // What the client said at its end: tmux's own notice of the pane's end
    // may have scrolled it off the visible rows.
    bool said(const std::string& text) {
        // -S -50 starts the capture 50 lines up in the scrollback. The pane must be dead as well,
        // so a true result also means that the client has ended.
        return eventually([&] {
            return tmux.tmux("capture-pane -p -S -50 -t t").find(text) != std::string::npos &&
                   tmux.pane_dead();
        });
    }
};

// Two doors with the same drop file and clock, one drawing on its own terminal and one through the
// attach client, must give equal screens.
TEST(ConsoleSocket, AttachShowsWhatALocalConsoleShows) {
    // The same caller on a door whose console is the tmux pane itself; it
    // calls the test's listener (a descriptor cannot reach a tmux pane).
    e2e::BbsTree local_tree;
    local_tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
    local_tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
    test::LoopbackListener listener;
    // The inner quotes protect the paths within the script, and the outer ones make the whole
    // script a single argument of sh -c. exec puts the door in the shell's place, so the pane ends
    // with the door.
    test::TmuxSession local(
        "sh -c " + test::shell_quote("cd " + test::shell_quote(local_tree.mirway()) +
                                     " && LANG=C.UTF-8 exec env LD_PRELOAD=" MIRWAY_FAKETIME_LIB
                                     " FAKETIME='@" +
                                     locked_at + "' " + test::shell_quote(MIRWAY_BINARY) +
                                     " --drive=C:" + test::shell_quote(local_tree.dir.path()) +
                                     " --console=tty --fossil=connect:127.0.0.1:" +
                                     std::to_string(listener.port()) + " DOOR.CFG"),
        80, 25);
    // This door calls out, so the connection is taken here rather than handed over. The listener
    // exists before the door starts, and its port is in the command.
    int local_fd = listener.accept();
    ASSERT_GE(local_fd, 0) << local.capture();
    test::TelnetCaller local_caller(local_fd);
    ASSERT_TRUE(local_caller.read_text(press_a_key));
    ASSERT_TRUE(local.wait_for("(38400F)")) << local.capture();
    ASSERT_TRUE(local.wait_for(press_a_key)) << local.capture();

    Node node;
    ASSERT_TRUE(node.ready());
    Sysop sysop(node);
    // On attaching, one line names the node, its caller and line, and the keys.
    ASSERT_TRUE(sysop.tmux.wait_for(attach_keys)) << sysop.tmux.capture();
    // Index 24 is row 25, the bottom row of the terminal.
    std::string banner = sysop.tmux.capture_rows()[24];
    EXPECT_NE(banner.find("node1.sock: Jo Newcomer on FOSSIL. " + std::string(attach_keys)),
              std::string::npos)
        << banner;
    // Has to come before the comparison, since the local console never shows the attach line.
    ASSERT_TRUE(sysop.attached()) << sysop.tmux.capture();
    EXPECT_EQ(sysop.tmux.capture_rows(), local.capture_rows());
    EXPECT_EQ(sysop.tmux.capture(true), local.capture(true));
    local.send_keys("F9");
    sysop.tmux.send_keys("F9");
    // Two ends in one text: the client reports the door's status, then its own exit status
    // follows.
    EXPECT_TRUE(sysop.said("the door ended with status 0\nCLIENT-EXIT-0")) << sysop.tmux.capture();
    EXPECT_EQ(node.door->wait().status, 0);
    // The door has been waited for by now, so its clean-up is over when the path is looked at.
    EXPECT_FALSE(exists(node.sock));
}

TEST(ConsoleSocket, TimeKeysHomeAndTheListing) {
    Node node;
    ASSERT_TRUE(node.ready());
    {
        // The block ends this sysop's terminal before the second attach further down, as a node
        // admits one client at a time.
        Sysop sysop(node);
        ASSERT_TRUE(sysop.attached()) << sysop.tmux.capture();
        ASSERT_TRUE(sysop.tmux.wait_for("Time Left:  60")) << sysop.tmux.capture();
        // A resized terminal shows the page again at its top left.
        const std::vector<std::string> page = sysop.tmux.capture_rows();
        // Five more rows and twenty more columns than the page needs.
        sysop.tmux.tmux("resize-window -t t -x 100 -y 30");
        EXPECT_TRUE(eventually([&] {
            // The expected screen is the 25 rows seen before plus five empty ones, which
            // resize(30) adds. The comparison is repeated until it holds, because the redraw comes
            // some time after the resize.
            return sysop.tmux.capture_rows(30) == [&] {
                std::vector<std::string> grown = page;
                grown.resize(30);
                return grown;
            }();
        })) << sysop.tmux.capture();
        // F6 takes five minutes and F7 gives five: 60 becomes 55 here.
        sysop.tmux.send_keys("F6");
        EXPECT_TRUE(sysop.tmux.wait_for("Time Left:  55")) << sysop.tmux.capture();
        // Three keys in a row without a wait between them: 55 + 5 - 5 - 5 = 50, so a lost key
        // would show as another number.
        sysop.tmux.send_keys("F7");
        sysop.tmux.send_keys("F6");
        sysop.tmux.send_keys("F6");
        EXPECT_TRUE(sysop.tmux.wait_for("Time Left:  50")) << sysop.tmux.capture();
        // Home swaps the status line for the list of keys, and a second Home brings it back with
        // the time unchanged.
        sysop.tmux.send_keys("Home");
        EXPECT_TRUE(sysop.tmux.wait_for("[F9] Quit Door")) << sysop.tmux.capture();
        sysop.tmux.send_keys("Home");
        EXPECT_TRUE(sysop.tmux.wait_for("Time Left:  50")) << sysop.tmux.capture();
        // Ctrl-] detaches; the door goes on.
        sysop.tmux.send_keys("C-]");
        // The client's own status is 0 as well: detaching counts as a normal end.
        EXPECT_TRUE(sysop.said("detached; the door goes on\nCLIENT-EXIT-0"))
            << sysop.tmux.capture();
    }
    // The door's own state: a listing and a second attach both see 50
    // minutes. A dead node's socket beside it is not listed.
    test::leave_stale_socket(node.run_dir / "node0.sock");
    test::Child list({MIRWAY_BINARY, "--nodes=" + node.run_dir.path()}, {});
    EXPECT_EQ(list.wait(), 0);
    const std::string header = "SOCKET\tSTATE\tCALLER\tLINE\tMINUTES\tPID\n";
    const std::string listed = header + node.sock + "\tin call\tJo Newcomer\tFOSSIL\t50\t";
    // Compared as a prefix because the pid that follows cannot be known beforehand.
    ASSERT_EQ(list.log.substr(0, listed.size()), listed) << list.log;
    // The last field is the door's pid (faketime's child).
    std::string pid = list.log.substr(listed.size());
    // Two line ends are the header and one node, which shows that the stale socket was left out.
    ASSERT_EQ(std::count(list.log.begin(), list.log.end(), '\n'), 2) << list.log;
    // Drops the line end, leaving the bare number for the path under /proc.
    pid.pop_back();
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    // The name tells the door from the faketime process that started it, whose pid would be the
    // wrong one to signal.
    EXPECT_EQ(name, "mirway22");
    Sysop again(node);
    ASSERT_TRUE(again.attached()) << again.tmux.capture();
    // The minutes outlived the first client, so they are kept by the door and not by the client.
    EXPECT_TRUE(again.tmux.wait_for("Time Left:  50")) << again.tmux.capture();
    again.tmux.send_keys("F9");
    EXPECT_TRUE(again.said("the door ended with status 0")) << again.tmux.capture();
    EXPECT_EQ(node.door->wait().status, 0);
}

// Text typed on either side must reach the other, and leaving chat must bring the page back, with
// a graphics caller and with a plain one.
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
        // The empty path keeps the default socket. It is given just to reach the third parameter.
        Node node("socket", "", c.graphics);
        ASSERT_TRUE(node.ready()) << "case=" << c.name;
        Sysop sysop(node);
        ASSERT_TRUE(sysop.attached()) << "case=" << c.name << sysop.tmux.capture();
        sysop.tmux.send_keys("F10");
        ASSERT_TRUE(sysop.tmux.wait_for(c.started)) << "case=" << c.name << sysop.tmux.capture();
        sysop.tmux.send_keys("hello caller", true);
        EXPECT_TRUE(node.caller->read_text("hello caller")) << "case=" << c.name;
        node.caller->send("hello sysop");
        EXPECT_TRUE(sysop.tmux.wait_for("hello sysop"))
            << "case=" << c.name << sysop.tmux.capture();
        sysop.tmux.send_keys("Escape");
        // The chat text has to go first: the page text looked for next might otherwise be found
        // while chat is still on the screen.
        EXPECT_TRUE(eventually([&] {
            return sysop.tmux.capture().find("hello sysop") == std::string::npos;
        })) << "case="
            << c.name << sysop.tmux.capture();
        EXPECT_TRUE(sysop.tmux.wait_for(c.back)) << "case=" << c.name << sysop.tmux.capture();
        sysop.tmux.send_keys("F9");
        EXPECT_EQ(node.door->wait().status, 0) << "case=" << c.name;
    }
}

// The door's own pid as the listing gives it.
pid_t listed_pid(const Node& node) {
    // Gives -1 when the listing fails or does not name the node, so callers check for a pid above
    // 0 before they send a signal.
    test::Child list({MIRWAY_BINARY, "--nodes=" + node.run_dir.path()}, {});
    if (list.wait() != 0) return -1;
    // The line end before and the tab after make the whole first field match, so a longer path
    // that contains this one is not taken. The header line sees to it that even the first node has
    // a line end before it.
    size_t at = list.log.find("\n" + node.sock + "\t");
    if (at == std::string::npos) return -1;
    size_t end = list.log.find('\n', at + 1);
    // Searching back from the end of the node's line finds the tab before its last field, the pid.
    // atoi then stops at the line end.
    size_t last = list.log.rfind('\t', end);
    return pid_t(std::atoi(list.log.c_str() + last + 1));
}

// ALT+D on the door's own terminal and from an attached client: the shell
// runs on that terminal, the caller is told at once, the screen comes back;
// a shell that cannot start says so.
TEST(ConsoleSocket, DropToTheShellLocallyAndAttached) {
    struct Case {
        const char* name;
        bool attached;
        const char* parent;  // the shell's parent process
    } cases[] = {
        {"local", false, "--console=tty"},
        {"attached", true, "--attach"},
    };
    for (const Case& c : cases) {
        // Made in both cases, but only the local door calls it. The attached case has its caller
        // from the Node.
        test::LoopbackListener listener;
        std::unique_ptr<Node> node;
        std::unique_ptr<e2e::BbsTree> local_tree;
        std::unique_ptr<test::TmuxSession> tmux;
        std::unique_ptr<test::TelnetCaller> local_caller;
        // Points at the caller of whichever case runs and owns nothing. Node or local_caller keeps
        // the object alive to the end of the round.
        test::TelnetCaller* caller = nullptr;
        if (c.attached) {
            node = std::make_unique<Node>();
            ASSERT_TRUE(node->ready()) << "case=" << c.name;
            tmux = std::make_unique<test::TmuxSession>(e2e::attach_command(node->sock), 80, 25);
            caller = node->caller.get();
        } else {
            local_tree = std::make_unique<e2e::BbsTree>();
            local_tree->set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
            local_tree->set_line("TRIBBS/DOOR.SYS", 2, "38400");
            // SHELL is set for the door itself here, because without a client the door is the one
            // that starts the shell.
            tmux = std::make_unique<test::TmuxSession>(
                "sh -c " +
                    test::shell_quote(
                        "cd " + test::shell_quote(local_tree->mirway()) +
                        " && SHELL=/bin/sh LANG=C.UTF-8 exec env LD_PRELOAD=" MIRWAY_FAKETIME_LIB
                        " FAKETIME='@" +
                        locked_at + "' " + test::shell_quote(MIRWAY_BINARY) +
                        " --drive=C:" + test::shell_quote(local_tree->dir.path()) +
                        " --console=tty --fossil=connect:127.0.0.1:" +
                        std::to_string(listener.port()) + " DOOR.CFG"),
                80, 25);
            int fd = listener.accept();
            ASSERT_GE(fd, 0) << "case=" << c.name;
            local_caller = std::make_unique<test::TelnetCaller>(fd);
            caller = local_caller.get();
            ASSERT_TRUE(caller->read_text(press_a_key)) << "case=" << c.name;
        }
        ASSERT_TRUE(tmux->wait_for("(38400F)")) << "case=" << c.name << tmux->capture();
        ASSERT_TRUE(tmux->wait_for(press_a_key)) << "case=" << c.name << tmux->capture();
        // The screen before the shell, to be found again row for row after it.
        const std::vector<std::string> before = tmux->capture_rows();

        // M-d is tmux's name for ALT+D.
        tmux->send_keys("M-d");
        ASSERT_TRUE(tmux->wait_for("Type EXIT to return to the door....."))
            << "case=" << c.name << tmux->capture();
        // The caller is told while the shell runs, not after.
        EXPECT_TRUE(caller->read_text("Your sysop has dropped to DOS.....")) << "case=" << c.name;
        // The terminal also echoes the typed command, but there it reads $((6*7)); SHELL-42 can
        // come only from a shell that ran it. The second half reads the command line of the
        // shell's parent, turns its NUL separators into blanks and keeps just the option, which
        // tells the client (--attach) from the door (--console=tty).
        tmux->send_keys(
            "echo SHELL-$((6*7)) PARENT-$(tr '\\0' ' ' </proc/$PPID/cmdline | grep -o -e --attach "
            "-e --console=tty)",
            true);
        tmux->send_keys("Enter");
        EXPECT_TRUE(tmux->wait_for(std::string("SHELL-42 PARENT-") + c.parent))
            << "case=" << c.name << tmux->capture();
        // Typed as literal text, with Enter sent as a key of its own.
        tmux->send_keys("exit", true);
        tmux->send_keys("Enter");
        ASSERT_TRUE(tmux->wait_for(press_a_key)) << "case=" << c.name << tmux->capture();
        ASSERT_TRUE(tmux->wait_for("(38400F)")) << "case=" << c.name << tmux->capture();
        EXPECT_EQ(tmux->capture_rows(), before) << "case=" << c.name;
        tmux->send_keys("F9");
        // Only the attached case has a DoorProcess to ask for a status. The local door runs in the
        // pane, so there the end of the pane is awaited instead.
        if (node) {
            EXPECT_EQ(node->door->wait().status, 0) << "case=" << c.name;
        } else {
            EXPECT_TRUE(tmux->wait_dead()) << "case=" << c.name;
        }
    }
}

// The failure must be shown with its reason and held until Enter, and then the page must return,
// whether the door or the client tried to start the shell.
TEST(ConsoleSocket, AShellThatCannotStartSaysSo) {
    struct Case {
        const char* name;
        bool attached;
    } cases[] = {{"local", false}, {"attached", true}};
    for (const Case& c : cases) {
        // Used by the local case alone; a Node brings its own tree.
        e2e::BbsTree tree;
        std::unique_ptr<Node> node;
        std::unique_ptr<test::TmuxSession> tmux;
        if (c.attached) {
            node = std::make_unique<Node>();
            ASSERT_TRUE(node->ready()) << "case=" << c.name;
            // The bad shell goes to the client and not to the door, since an attached ALT+D starts
            // the shell on the client's side.
            tmux = std::make_unique<test::TmuxSession>(
                e2e::attach_command(node->sock, "/nonexistent"), 80, 25);
        } else {
            // No --fossil here: this door has no remote caller, and its page is awaited on the
            // terminal itself.
            tmux = std::make_unique<test::TmuxSession>(
                "sh -c " + test::shell_quote("cd " + test::shell_quote(tree.mirway()) +
                                             " && SHELL=/nonexistent LANG=C.UTF-8 exec env "
                                             "LD_PRELOAD=" MIRWAY_FAKETIME_LIB " FAKETIME='@" +
                                             locked_at + "' " + test::shell_quote(MIRWAY_BINARY) +
                                             " --drive=C:" + test::shell_quote(tree.dir.path()) +
                                             " --console=tty DOOR.CFG"),
                80, 25);
        }
        ASSERT_TRUE(tmux->wait_for(press_a_key)) << "case=" << c.name << tmux->capture();
        // The attach line must be gone before the rows are saved, or the page drawn after the
        // shell could never equal them.
        if (c.attached) {
            ASSERT_TRUE(past_attach_line(*tmux)) << tmux->capture();
        }
        const std::vector<std::string> before = tmux->capture_rows();
        tmux->send_keys("M-d");
        EXPECT_TRUE(tmux->wait_for(
            "Cannot start the command interpreter /nonexistent: No such file or directory"))
            << "case=" << c.name << tmux->capture();
        EXPECT_TRUE(tmux->wait_for("Press Enter to return to the door....."))
            << "case=" << c.name << tmux->capture();
        tmux->send_keys("Enter");
        ASSERT_TRUE(tmux->wait_for(press_a_key)) << "case=" << c.name << tmux->capture();
        // The prompt may be back before the rest of the page is drawn, so the comparison is tried
        // again until it holds.
        EXPECT_TRUE(eventually([&] { return tmux->capture_rows() == before; }))
            << "case=" << c.name << tmux->capture();
        tmux->send_keys("F9");
        if (node) {
            EXPECT_EQ(node->door->wait().status, 0) << "case=" << c.name;
        } else {
            EXPECT_TRUE(tmux->wait_dead()) << "case=" << c.name;
        }
    }
}

TEST(ConsoleSocket, ASecondAttachIsRefused) {
    Node node;
    ASSERT_TRUE(node.ready());
    Sysop sysop(node);
    ASSERT_TRUE(sysop.attached()) << sysop.tmux.capture();
    // Run as a plain child rather than under tmux, as its status and its message are all that is
    // needed.
    test::Child second({MIRWAY_BINARY, "--attach=" + node.sock}, {});
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.log.find("this node's console is held by process "), std::string::npos)
        << second.log;
    // The first sysop still has the node.
    sysop.tmux.send_keys("F7");
    // From 60 to 65: the refused client has not taken the keyboard from the first one.
    EXPECT_TRUE(sysop.tmux.wait_for("Time Left:  65")) << sysop.tmux.capture();
    sysop.tmux.send_keys("F9");
    EXPECT_EQ(node.door->wait().status, 0);
}

// The attach client against a door of another console version (a stand-in
// that answers the hello): it says why it cannot attach and ends with 1.
TEST(ConsoleSocket, AnotherConsoleVersionIsToldToTheSysop) {
    namespace wire = pc::console_wire;
    // The answers are built with the program's own frame functions, which is why the array is
    // filled by statements and not in its declaration.
    struct Case {
        const char* name;
        std::string answer;
        std::string message;
    } cases[2];
    cases[0].name = "the door refuses the client";
    wire::put_text(cases[0].answer, wire::FrameType::refused,
                   "the door speaks console version 9, the client 1");
    cases[0].message = "the door speaks console version 9, the client 1";
    cases[1].name = "the door welcomes in another version";
    // The 9 stands for a version this client does not speak. It comes in a welcome, so here the
    // client itself has to notice the difference.
    const uint8_t welcome[5] = {9, 0, 0, 0, 0};
    wire::put_frame(cases[1].answer, wire::FrameType::welcome, welcome, sizeof welcome);
    cases[1].message = "the door does not speak this console's version";
    for (const Case& c : cases) {
        test::TempDir dir;
        std::string path = dir / "node.sock";
        int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // Bound and listening before the client starts, so its connect succeeds even if the thread
        // has not yet reached accept.
        ASSERT_EQ(listen(listener, 1), 0);
        // The thread uses the listener and the case by reference, and both outlive it because of
        // the join below.
        std::thread door([&] {
            int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            std::string hello;  // the client's hello frame, 5 bytes
            test::read_until(fd, hello, 5, 5000);
            // With MSG_NOSIGNAL a client that has already gone gives an error here. A SIGPIPE
            // would end the whole test program.
            send(fd, c.answer.data(), c.answer.size(), MSG_NOSIGNAL);
            std::string rest;
            // Waits for a byte that is not expected, so it returns when the client closes or after
            // five seconds. Closing at once could make the client end over a lost connection
            // instead of over the answer.
            test::read_until(fd, rest, 1, 5000);  // until the client goes
            close(fd);
        });
        test::Child client({MIRWAY_BINARY, "--attach=" + path}, {});
        EXPECT_EQ(client.wait(), 1) << "case=" << c.name;
        EXPECT_NE(client.log.find(c.message), std::string::npos)
            << "case=" << c.name << " " << client.log;
        door.join();
        close(listener);
    }
}

// Once bind has made the socket (owner-only through the umask), the door
// acts on its path by name only to look at it, never following a link: a
// link swapped in meanwhile can lend it no other file's mode.
TEST(ConsoleSocket, NothingIsDoneByNameToTheSocketAfterBind) {
    e2e::BbsTree tree;
    tree.set_line("TRIBBS/DOOR.SYS", 10, "Visiting Friend");  // a pass: the door ends at once
    test::TempDir run_dir;
    const std::string sock = run_dir / "node.sock";
    const std::string log = run_dir / "strace.log";
    // The leak checker cannot work under ptrace; in a sanitizer build it stays off here.
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    // Options already set are kept and this one is put after them.
    if (const char* old = getenv("ASAN_OPTIONS"))
        asan = "ASAN_OPTIONS=" + std::string(old) + ":detect_leaks=0";
    // strace follows child processes too (-f) and logs the calls that take a file name, and bind,
    // to a file of its own, apart from the door's output.
    test::Child door(
        {"env", asan, "strace", "-f", "-qq", "-e", "trace=%file,bind", "-o", log, MIRWAY_BINARY,
         "--drive=C:" + tree.dir.path(), "--console=socket:" + sock, "DOOR.CFG"},
        {}, tree.mirway());
    ASSERT_EQ(door.wait(), 0) << door.log;
    std::ifstream in(log);
    std::string line;
    bool bound = false;
    while (std::getline(in, line)) {
        // Keeps the calls that name the socket. The lock file's name begins with the socket's
        // whole path, so it has to be left out by its ending.
        if (line.find(sock) == std::string::npos || line.find(sock + ".lock") != std::string::npos)
            continue;
        if (line.find("bind(") != std::string::npos) bound = true;
        // What is done to the path before bind, such as clearing a stale socket away, is outside
        // the rule.
        if (!bound) continue;
        EXPECT_EQ(line.find("chmod"), std::string::npos) << line;
        // The common part of the names of the stat calls, such as newfstatat and statx.
        bool looks = line.find("stat") != std::string::npos;
        if (looks) {
            EXPECT_NE(line.find("AT_SYMLINK_NOFOLLOW"), std::string::npos) << line;
        }
    }
}

TEST(ConsoleSocket, AClientEndedByASignalGivesTheTerminalBackAndTheDoorGoesOn) {
    Node node;
    ASSERT_TRUE(node.ready());
    Sysop sysop(node);
    ASSERT_TRUE(sysop.attached()) << sysop.tmux.capture();
    // tmux gives 1 while the program in the pane uses the alternate screen, so the 0 expected
    // later means the client has restored the terminal.
    EXPECT_EQ(sysop.tmux.format("#{alternate_on}"), "1");
    // The door names the client that holds it.
    test::Child second({MIRWAY_BINARY, "--attach=" + node.sock}, {});
    EXPECT_EQ(second.wait(), 1);
    const std::string held = "held by process ";
    size_t at = second.log.find(held);
    ASSERT_NE(at, std::string::npos) << second.log;
    // The refusal is where the client's pid can be read: atoi takes the digits that follow the
    // words and stops after them.
    pid_t client = pid_t(std::atoi(second.log.c_str() + at + held.size()));
    ASSERT_GT(client, 0);
    // The signal goes to the client alone. The door should see no more than a console that has
    // gone away.
    ASSERT_EQ(kill(client, SIGTERM), 0);
    // Waited for first, so that the format below is asked after the client has finished putting
    // the terminal back.
    EXPECT_TRUE(sysop.tmux.wait_dead());
    EXPECT_EQ(sysop.tmux.format("#{alternate_on}"), "0");
    // The node is free again, and the caller still has the door.
    Sysop again(node);
    ASSERT_TRUE(again.attached()) << again.tmux.capture();
    // The key comes from the caller's side, which shows that the call itself survived the client.
    node.caller->send("x");
    EXPECT_EQ(node.door->wait().status, 0);
}

TEST(ConsoleSocket, AnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    Node node;
    ASSERT_TRUE(node.ready());
    // Others may now pass through the directory without listing it. Otherwise the other user would
    // be stopped there and the socket's own checks would not be reached.
    chmod(node.run_dir.path().c_str(), 0711);
    struct Case {
        const char* name;
        mode_t socket_mode;
        const char* said;
    } cases[] = {
        {"as created", 0600, "Permission denied"},
        {"opened up by hand", 0666, "admits only the door's own user"},
    };
    // With mode 0600 the system refuses the connection. With 0666 it gets through, and it is the
    // door that turns the other user away.
    for (const Case& c : cases) {
        chmod(node.sock.c_str(), c.socket_mode);
        // Changes user, group and supplementary groups before it runs the client, so that no right
        // of root is left to let it in.
        test::Child other({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                           MIRWAY_BINARY, "--attach=" + node.sock},
                          {});
        EXPECT_EQ(other.wait(), 1) << "case=" << c.name;
        EXPECT_NE(other.log.find(c.said), std::string::npos)
            << "case=" << c.name << ": " << other.log;
    }
    // Nothing changed for the door: its own user attaches, the caller ends it.
    Sysop sysop(node);
    ASSERT_TRUE(sysop.attached()) << sysop.tmux.capture();
    node.caller->send("x");
    EXPECT_EQ(node.door->wait().status, 0);
    EXPECT_TRUE(sysop.said("the door ended with status 0")) << sysop.tmux.capture();
}

TEST(ConsoleSocket, AStaleSocketIsReplacedALiveOneRefused) {
    test::TempDir run_dir;
    // One path for three doors in turn. The directory belongs to the test, so it outlives each
    // Node.
    const std::string sock = run_dir / "node1.sock";
    Node first("socket", sock);
    ASSERT_TRUE(first.ready());
    // A second door on a live socket: a start-up message and status 1.
    Node second("socket", sock);
    // ready() is not asked of this door: it ends at start-up and never serves its caller.
    e2e::DoorRun refused = second.door->wait();
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("another door's console is live there"), std::string::npos)
        << refused.output;
    // The refused door must leave the path alone, as the socket there belongs to the first one.
    EXPECT_TRUE(exists(sock));

    test::Child list({MIRWAY_BINARY, "--nodes=" + run_dir.path()}, {});
    ASSERT_EQ(list.wait(), 0);
    // With a single node listed, the last tab of the whole output stands before its pid.
    pid_t pid = pid_t(std::atoi(list.log.c_str() + list.log.rfind('\t') + 1));
    ASSERT_GT(pid, 0) << list.log;
    // SIGKILL cannot be caught, so the door has no chance to remove its socket. That is how a
    // stale one comes about.
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // Once the door is gone nobody listens on the path, and the third door must find it dead and
    // not live.
    first.door->wait();
    ASSERT_TRUE(exists(sock)) << "a door killed with -9 leaves its socket";

    Node third("socket", sock);
    ASSERT_TRUE(third.ready());
    Sysop sysop(third);
    ASSERT_TRUE(sysop.attached()) << sysop.tmux.capture();
    sysop.tmux.send_keys("F9");
    EXPECT_EQ(third.door->wait().status, 0);
    // The socket that took the stale one's place is removed like any other at a normal end.
    EXPECT_FALSE(exists(sock));
}

TEST(ConsoleSocket, NotASocketIsRefused) {
    test::TempDir run_dir;
    // An ordinary file with known contents, so that the last check can tell whether the door
    // deleted or replaced it.
    const std::string path = run_dir.write("node1.sock", "not a socket");
    Node node("socket", path);
    e2e::DoorRun run = node.door->wait();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("not a socket"), std::string::npos) << run.output;
    EXPECT_EQ(run_dir.read("node1.sock"), "not a socket");
}

TEST(ConsoleSocket, GarbageOnTheSocketDoesNotDisturbTheCaller) {
    Node node;
    ASSERT_TRUE(node.ready());
    // Counted once the page has arrived, as the mark against which anything sent later would show.
    const size_t before = node.caller->data.size();
    int raw = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", node.sock.c_str());
    ASSERT_EQ(connect(raw, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string garbage =
        "\x01\x02\x00\x01\x01" + std::string(300, '\xEE') + "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(send(raw, garbage.data(), garbage.size(), MSG_NOSIGNAL), ssize_t(garbage.size()));
    // The door drops it: the connection ends from its side.
    char buf[4096];
    ssize_t n = 0;
    // Reads away whatever the door may send before it closes. The loop ends on 0, an orderly
    // close, or on -1, a reset; ten seconds of silence fail the test.
    do {
        pollfd p{raw, POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 10000), 0);
        n = recv(raw, buf, sizeof buf, 0);
    } while (n > 0);
    close(raw);
    // Asks for one byte more than had come, so that anything new is taken in before the sizes are
    // compared.
    node.caller->read(before + 1, 200);
    EXPECT_EQ(node.caller->data.size(), before) << "the caller got nothing new";
    // A key from the caller still ends the door normally, and its socket still goes.
    node.caller->send("x");
    EXPECT_EQ(node.door->wait().status, 0);
    EXPECT_FALSE(exists(node.sock));
}

// The socket goes at every end of the door: a signal, a fatal start-up message.
TEST(ConsoleSocket, TheSocketIsRemovedAtEveryEnd) {
    // A new node for each signal, since each one ends its door.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        Node node;
        ASSERT_TRUE(node.ready()) << "case=signal " << sig;
        // The pid from the listing is the door's own, so the signal reaches it directly and not
        // the faketime process above it.
        pid_t pid = listed_pid(node);
        ASSERT_GT(pid, 0) << "case=signal " << sig;
        ASSERT_EQ(kill(pid, sig), 0);
        // The status is left unchecked. The wait is there so that the path is looked at after the
        // door has ended.
        node.door->wait();
        EXPECT_FALSE(exists(node.sock)) << "case=signal " << sig;
    }
    // The drop file is read at start-up; without one the door ends with its message.
    e2e::BbsTree tree;
    tree.remove("TRIBBS/DOOR.SYS");
    test::TempDir run_dir;
    e2e::DoorOptions o;
    // The socket lies in a directory that outlives the door, so a socket left behind would still
    // be found by the check at the end.
    o.machine = {"--console=socket:" + (run_dir / "n.sock"), "--fossil=stdio", "--raw"};
    e2e::DoorRun run = e2e::run_door(tree, o);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_FALSE(exists(run_dir / "n.sock"));
}

}  // namespace
