// The door started from DOOR32.SYS, its caller's line named on line 2 and
// handed over open by a BBS that forks with it: a telnet socket (type 2) and
// a pty (type 1) reach the lock page and end with status 0, the BBS keeping
// its caller; a local caller (type 0) on the status line with the minutes
// line 9 says; each handle that names no caller's line told at start with
// status 1 and no file changed; a machine option that names the line wins.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <string>

#include "door_process.h"
#include "support/caller_screen.h"
#include "support/callers.h"
#include "support/lock_page.h"
#include "support/tmux_session.h"

namespace {

const char* const locked_at = "2026-12-24 12:00:00";  // DOOR.SYS line 44 12:00, 15 minutes
const std::string page_end = "<Press A Key To Continue>\x1b[0m\x1b[255D";
const std::string after_door = "back at the BBS menu";

e2e::DoorOptions locked_options(std::vector<int> keep) {
    e2e::DoorOptions o;
    o.faketime = locked_at;
    o.machine = {"--console=none"};
    o.keep_fds = std::move(keep);
    return o;
}

TEST(Door32, ATelnetSocketOnLine2SeesTheLockPageAndTheBbsKeepsItsCaller) {
    e2e::BbsTree tree;
    test::SocketPair pair = test::loopback_pair();  // pair.door: the BBS's end
    test::TelnetCaller caller(pair.caller);
    tree.write_door32_sys("2", std::to_string(pair.door));
    e2e::DoorRun run;
    {
        e2e::DoorProcess door(tree, locked_options({pair.door}));
        EXPECT_TRUE(caller.read_text(page_end)) << door.wait().output;
        caller.send("x");
        run = door.wait();
    }
    EXPECT_EQ(run.status, 0) << run.output;
    test::CallerScreen page;
    page.feed(caller.data);
    EXPECT_EQ(test::lock_page_mismatch(page, 15, 50, 20), "");
    EXPECT_TRUE(caller.options.empty()) << "the BBS negotiated; the door asks nothing";
    EXPECT_NE(run.output.find("line=\"FOSSIL fd:" + std::to_string(pair.door) + "\""),
              std::string::npos)
        << "the call's log names the line as --fossil=fd:N would\n"
        << run.output;
    ASSERT_EQ(write(pair.door, after_door.data(), after_door.size()), ssize_t(after_door.size()));
    EXPECT_TRUE(caller.read_text(after_door, 5000)) << "the BBS still has its caller";
    close(pair.door);
}

TEST(Door32, ASerialLineOnAPtyDescriptorIsSetRaw) {
    e2e::BbsTree tree;
    test::PtyCaller caller;
    int slave = open(caller.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // Line mode with echo, as a terminal starts: one key must still reach the door.
    termios t{};
    tcgetattr(slave, &t);
    t.c_lflag |= ICANON | ECHO;
    tcsetattr(slave, TCSANOW, &t);
    tree.write_door32_sys("1", std::to_string(slave));
    e2e::DoorRun run;
    {
        e2e::DoorProcess door(tree, locked_options({slave}));
        close(slave);
        EXPECT_TRUE(caller.read_text(page_end)) << door.wait().output;
        caller.send("x");
        run = door.wait();
    }
    EXPECT_EQ(run.status, 0) << run.output;
    test::CallerScreen page;
    page.feed(caller.received);
    EXPECT_EQ(test::lock_page_mismatch(page, 15, 50, 20), "");
}

// Line 9 is minutes, whatever a writer meant by it: 3600 stays 3600.
TEST(Door32, ALocalCallerShowsTheMinutesLine9Says) {
    e2e::BbsTree tree;
    tree.write_door32_sys("0", "7", "3600");
    const std::string command =
        "cd " + test::shell_quote(tree.mirway()) +
        " && exec env LD_PRELOAD=" MIRWAY_FAKETIME_LIB " FAKETIME='@2026-12-24 12:00:00' " +
        test::shell_quote(MIRWAY_BINARY) + " --drive=C:" + test::shell_quote(tree.dir.path()) +
        " --console=tty DOOR.CFG";
    test::TmuxSession tmux("sh -c " + test::shell_quote(command), 80, 25);
    ASSERT_TRUE(tmux.started());
    EXPECT_TRUE(tmux.wait_for("Time Left: 3600")) << tmux.capture();
    const std::vector<std::string> rows = tmux.capture_rows();
    EXPECT_EQ(rows[23].substr(0, 12), " Jo Newcomer") << tmux.capture();
    EXPECT_NE(rows[24].find("(LOCAL)"), std::string::npos) << tmux.capture();
    tmux.send_keys("F9");
    EXPECT_TRUE(tmux.wait_dead());
}

int tcp_listener() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) return -1;
    return fd;
}

// A caller on names.dat, who would pass and change DOORS.TMP if the door
// went on.
TEST(Door32, EachHandleThatNamesNoCallersLineIsToldAtStart) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    test::SocketPair pair = test::loopback_pair();
    const int listening = tcp_listener();
    ASSERT_GE(listening, 0);
    const std::string no_socket =
        " names no socket handed over, so the door does not start (a caller on standard input "
        "and output needs --fossil=stdio)";
    auto fd = [](int n) { return std::to_string(n); };
    struct Case {
        const char* name;
        std::string type, handle;
        std::vector<int> kept;
        std::string said;
    } cases[] = {
        {"telnet, not open", "2", "99", {}, "descriptor 99 is not open"},
        {"serial, not open", "1", "99", {}, "descriptor 99 is not open"},
        {"telnet on a pipe", "2", fd(p[0]), {p[0]}, "descriptor " + fd(p[0]) + " is not a socket"},
        {"serial on a socket",
         "1",
         fd(pair.door),
         {pair.door},
         "descriptor " + fd(pair.door) + " is not a terminal"},
        {"telnet on a listening socket",
         "2",
         fd(listening),
         {listening},
         "descriptor " + fd(listening) + " is a listening socket: the service needs Accept=yes"},
        {"telnet on handle 0", "2", "0", {}, "a telnet caller (type 2) on handle 0" + no_socket},
        {"telnet on handle -1", "2", "-1", {}, "a telnet caller (type 2) on handle -1" + no_socket},
        {"comm type 3",
         "3",
         fd(pair.door),
         {pair.door},
         "comm type 3 is none of 0 (local), 1 (serial), 2 (telnet)"},
    };
    for (const Case& c : cases) {
        e2e::BbsTree tree;
        tree.set_line("TRIBBS/DOOR.SYS", 10, "Visiting Friend");
        tree.write_door32_sys(c.type, c.handle);
        const std::string doors_tmp = tree.read("TRIBBS/NWORK/DOORS.TMP");
        const std::string drop = tree.read("TRIBBS/door32.sys");
        e2e::DoorOptions o = locked_options(c.kept);
        double ms = 0;
        e2e::DoorRun run;
        ms = e2e::elapsed_ms_of(tree, o, &run);
        EXPECT_EQ(run.status, 1) << "case=" << c.name << " " << run.output;
        EXPECT_NE(run.output.find("mirway22: C:\\TRIBBS\\DOOR32.SYS: " + c.said + "\n"),
                  std::string::npos)
            << "case=" << c.name << " " << run.output;
        EXPECT_LT(ms, e2e::end_bound_ms) << "case=" << c.name;
        EXPECT_EQ(tree.read("TRIBBS/NWORK/DOORS.TMP"), doors_tmp) << "case=" << c.name;
        EXPECT_EQ(tree.read("TRIBBS/door32.sys"), drop) << "case=" << c.name;
    }
    for (int f : {p[0], p[1], pair.door, pair.caller, listening}) close(f);
}

// The sysop who gives --fossil for a BBS that writes handle 0 gets the caller.
TEST(Door32, AMachineOptionNamingTheLineWins) {
    e2e::BbsTree tree;
    test::SocketPair pair = test::loopback_pair();
    test::TelnetCaller caller(pair.caller);
    tree.write_door32_sys("2", "0");
    e2e::DoorOptions o = locked_options({pair.door});
    o.machine.push_back("--fossil=fd:" + std::to_string(pair.door));
    e2e::DoorRun run;
    {
        e2e::DoorProcess door(tree, o);
        close(pair.door);
        EXPECT_TRUE(caller.read_text(page_end)) << door.wait().output;
        caller.send("x");
        run = door.wait();
    }
    EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
