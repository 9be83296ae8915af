// The ways a Linux BBS hands a caller to a door, each as the BBS (or the
// service manager) does it: the caller's telnet socket as descriptor 3 or 4,
// standard input and output under systemd-socket-activate (directly, and as
// examples/systemd runs it: a fresh node tree per connection), the door
// connecting back to a port the BBS listens on, a loopback port the door
// listens on, a pty, and (for the example door; door32_test.cpp has the
// lock's) the socket named on line 2 of a DOOR32.SYS of type 2. For the lock door the caller sees
// the lock page and one key ends it; for the kit's example door (examples/doors) the caller passes
// the more prompt and answers its question, which lands in ANSWERS.TXT. Either ends with status 0,
// and where the BBS keeps the connection it still talks to the caller afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door_process.h"
#include "support/caller_screen.h"
#include "support/callers.h"
#include "support/lock_page.h"

namespace {

const char* const locked_at = "2026-12-24 12:00:00";  // DOOR.SYS line 44 12:00, 15 minutes
const char* const socket_activate = "/usr/bin/systemd-socket-activate";
const std::string page_end = "<Press A Key To Continue>\x1b[0m\x1b[255D";
const std::string after_door = "back at the BBS menu";
const std::string more_prompt = "<N>onstop or <ENTER> for more? ";
const std::string question = "Was the bulletin of use to you? [Y/N] ";

enum class Handover {
    descriptor,
    door32,  // the socket open under the number on door32.sys line 2 (type 2)
    socket_activation,
    systemd_example,
    connect_back,
    listen,
    pty
};
enum class Door { lock, bulletin };

struct Case {
    std::string name;
    Door door;
    Handover how;
    std::vector<std::string> machine;  // "{}" stands for the descriptor, port or pty path
    int fd = -1;                       // the caller's socket in the door (descriptor)
    bool door_negotiates = false;      // the caller's client is asked for binary, echo, SGA
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The same hand-over for another door.
Case for_door(Case c, Door door, const char* prefix) {
    c.name = prefix + c.name;
    c.door = door;
    return c;
}

std::string with(const std::string& arg, const std::string& value) {
    auto at = arg.find("{}");
    return at == std::string::npos ? arg : arg.substr(0, at) + value + arg.substr(at + 2);
}

// The door's command line of examples/systemd/mirway22@.service, with the
// installed paths turned into this build's and the node template into `tree`.
std::vector<std::string> example_service_argv(const std::string& tree) {
    const std::string dir = std::string(MIRWAY_SOURCE_DIR) + "/examples/systemd/";
    std::ifstream unit(dir + "mirway22@.service");
    std::vector<std::string> argv;
    for (std::string line; std::getline(unit, line);) {
        if (line.rfind("ExecStart=", 0) != 0) continue;
        std::istringstream words(line.substr(10));
        for (std::string w; words >> w;) {
            if (w == "/usr/local/bin/mirway22-node") {
                argv.push_back("/bin/sh");
                argv.push_back(dir + "mirway22-node");
            } else if (w == "/srv/mirway22/node") {
                argv.push_back(tree);
            } else if (w == "/usr/local/bin/mirway22") {
                argv.push_back(MIRWAY_BINARY);
            } else {
                argv.push_back(w);
            }
        }
    }
    return argv;
}

// The BBS between caller and door: copies both ways until the door's
// connection ends, and leaves the caller's connection open.
void relay(int caller_side, int door_side) {
    char buf[4096];
    for (;;) {
        pollfd p[2] = {{caller_side, POLLIN, 0}, {door_side, POLLIN, 0}};
        if (poll(p, 2, 20000) <= 0) return;
        if (p[1].revents) {
            ssize_t n = read(door_side, buf, sizeof buf);
            if (n <= 0) return;
            if (write(caller_side, buf, size_t(n)) != n) return;
        }
        if (p[0].revents) {
            ssize_t n = read(caller_side, buf, sizeof buf);
            if (n <= 0) return;
            if (write(door_side, buf, size_t(n)) != n) return;
        }
    }
}

// True when the peer closed the connection (after whatever was still coming).
bool closed_by_peer(int fd) {
    std::string rest;
    while (test::read_until(fd, rest, rest.size() + 1, 5000)) {
    }
    char b;
    return read(fd, &b, 1) == 0;
}

// The caller's end: a telnet client on a socket, or a pty master.
struct CallerEnd {
    std::unique_ptr<test::TelnetCaller> telnet;
    std::unique_ptr<test::PtyCaller> pty;
    std::string& seen() { return telnet ? telnet->data : pty->received; }
    bool read(size_t size, int timeout_ms) {
        return telnet ? telnet->read(size, timeout_ms) : pty->read(size, timeout_ms);
    }
    void send(const std::string& keys) { telnet ? telnet->send(keys) : pty->send(keys); }
    bool read_text(const std::string& text, int timeout_ms = 10000) {
        return telnet ? telnet->read_text(text, timeout_ms) : pty->read_text(text, timeout_ms);
    }
};

// The caller goes through the door to its end; false when a step never came.
bool go_through(Door door, CallerEnd& caller) {
    if (door == Door::lock) {
        if (!caller.read_text(page_end)) return false;
        caller.send("x");
        return true;
    }
    if (!caller.read_text(more_prompt)) return false;
    caller.send("\r");
    if (!caller.read_text(question)) return false;
    caller.send("y");
    return caller.read_text("Your answer is saved.\n");
}

// What the caller saw and the door left, against what it should be: the
// first difference, or empty.
std::string mismatch(Door door, const std::string& seen, const e2e::BbsTree& tree) {
    test::CallerScreen page;
    page.feed(seen);
    if (door == Door::lock) return test::lock_page_mismatch(page, 15, 50, 20);
    if (seen.find("Welcome, Jo!") == std::string::npos) return "no greeting by name";
    int row = 1;
    while (row < 25 && page.row_text(row) != question + "Yes") ++row;
    if (row == 25) return "the answer is not on the screen";
    if (page.row_text(row + 1) != "Thank you, Jo. Your answer is saved.")
        return "row after the answer: " + page.row_text(row + 1);
    std::string answers = tree.read("MIRWAY/ANSWERS.TXT");
    if (answers != "Jo Newcomer\tyes\r\n") return "ANSWERS.TXT holds: " + answers;
    return "";
}

class HandedOverCaller : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
        tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
        if (GetParam().door == Door::bulletin) tree.add_example_bulletin();
    }

    // The door's command line as the BBS runs it, under faketime.
    std::vector<std::string> door_argv(const std::string& value) const {
        // libfaketime is preloaded ahead of a sanitizer build's runtime.
        std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
        if (const char* old = getenv("ASAN_OPTIONS")) asan += std::string(":") + old;
        std::vector<std::string> argv = {
            "env",
            asan,
            "LD_PRELOAD=" MIRWAY_FAKETIME_LIB,
            std::string("FAKETIME=@") + locked_at,
            GetParam().door == Door::lock ? MIRWAY_BINARY : BULLETIN_DOOR_BINARY,
            "--drive=C:" + tree.dir.path(),
            "--console=none"};
        for (const std::string& m : GetParam().machine) argv.push_back(with(m, value));
        argv.push_back("DOOR.CFG");
        return argv;
    }

    e2e::BbsTree tree;
};

TEST_P(HandedOverCaller, GoesThroughTheDoorToItsEnd) {
    const Case& c = GetParam();
    const bool activated =
        c.how == Handover::socket_activation || c.how == Handover::systemd_example;
    if (activated && access(socket_activate, X_OK) != 0)
        GTEST_SKIP() << socket_activate << " is not installed";
    CallerEnd caller;
    std::unique_ptr<test::Child> door;
    int bbs_fd = -1;  // the BBS's end of the caller's connection, where it keeps one
    std::thread bridge;
    test::LoopbackListener bbs_port;

    if (c.how == Handover::door32) tree.write_door32_sys("2", std::to_string(c.fd));
    switch (c.how) {
        case Handover::descriptor:
        case Handover::door32: {
            int caller_fd = test::connect_loopback(bbs_port.port(), 5000);
            bbs_fd = bbs_port.accept();
            ASSERT_GE(bbs_fd, 0);
            caller.telnet = std::make_unique<test::TelnetCaller>(caller_fd);
            door = std::make_unique<test::Child>(door_argv(std::to_string(c.fd)),
                                                 std::vector<int>{}, tree.mirway(), -1, -1,
                                                 std::vector<std::pair<int, int>>{{bbs_fd, c.fd}});
            break;
        }
        case Handover::socket_activation:
        case Handover::systemd_example: {
            int port = test::free_loopback_port();
            std::vector<std::string> argv = {socket_activate, "--inetd", "--accept",
                                             "--listen=127.0.0.1:" + std::to_string(port)};
            // The example runs on the real clock: its node copy's call begins now.
            for (const std::string& a : c.how == Handover::socket_activation
                                            ? door_argv("")
                                            : example_service_argv(tree.dir.path()))
                argv.push_back(a);
            door = std::make_unique<test::Child>(argv, std::vector<int>{}, tree.mirway());
            int caller_fd = test::connect_loopback(port, 10000);
            ASSERT_GE(caller_fd, 0) << door->log;
            caller.telnet = std::make_unique<test::TelnetCaller>(caller_fd);
            break;
        }
        case Handover::connect_back: {
            int caller_fd = test::connect_loopback(bbs_port.port(), 5000);
            bbs_fd = bbs_port.accept();
            ASSERT_GE(bbs_fd, 0);
            caller.telnet = std::make_unique<test::TelnetCaller>(caller_fd);
            test::LoopbackListener node_port;
            door = std::make_unique<test::Child>(door_argv(std::to_string(node_port.port())),
                                                 std::vector<int>{}, tree.mirway());
            int door_fd = node_port.accept();
            ASSERT_GE(door_fd, 0) << door->log;
            bridge = std::thread([bbs_fd, door_fd] {
                relay(bbs_fd, door_fd);
                close(door_fd);
            });
            break;
        }
        case Handover::listen: {
            int port = test::free_loopback_port();
            door = std::make_unique<test::Child>(door_argv(std::to_string(port)),
                                                 std::vector<int>{}, tree.mirway());
            int caller_fd = test::connect_loopback(port, 10000);
            ASSERT_GE(caller_fd, 0) << door->log;
            caller.telnet = std::make_unique<test::TelnetCaller>(caller_fd);
            break;
        }
        case Handover::pty:
            caller.pty = std::make_unique<test::PtyCaller>();
            door = std::make_unique<test::Child>(door_argv(caller.pty->path()), std::vector<int>{},
                                                 tree.mirway());
            break;
    }

    EXPECT_TRUE(go_through(c.door, caller)) << door->log;
    int status = -1;
    if (activated) {
        // The service manager stays; the door it started for this connection ends.
        EXPECT_TRUE(closed_by_peer(caller.telnet->fd())) << "the door's end closes the connection";
        door->log_until("died with code");
        kill(door->pid(), SIGTERM);
        door->wait(5000);  // reads the rest of its log
        std::smatch m;
        if (std::regex_search(door->log, m, std::regex("died with code (\\d+)")))
            status = std::stoi(m[1]);
    } else {
        status = door->wait();
    }
    if (bridge.joinable()) bridge.join();
    EXPECT_EQ(status, 0) << door->log;

    EXPECT_EQ(mismatch(c.door, caller.seen(), tree), "");
    if (caller.telnet) {
        std::string asked;
        for (const auto& o : caller.telnet->options) asked += o + ",";
        if (c.door_negotiates) {
            for (const char* o : {"WILL 0", "DO 0", "WILL 1", "WILL 3"})
                EXPECT_NE(asked.find(o), std::string::npos) << o << " in " << asked;
            // Where the door serves telnet, nobody else asks the caller's charset.
            bool charset_auto =
                std::find(c.machine.begin(), c.machine.end(), "--charset=auto") != c.machine.end();
            bool offered = caller.telnet->raw.find("\xFF\xFB\x2A") != std::string::npos;
            EXPECT_EQ(offered, charset_auto) << "IAC WILL CHARSET";
        } else {
            EXPECT_EQ(asked, "") << "the BBS owns the negotiation";
        }
    }
    if (bbs_fd >= 0) {
        ASSERT_EQ(write(bbs_fd, after_door.data(), after_door.size()), ssize_t(after_door.size()));
        EXPECT_TRUE(caller.read_text(after_door, 5000)) << "the caller's connection stays open";
        close(bbs_fd);
    }
}

// Every hand-over for the lock door; for the example door the ones a BBS
// uses with any door (the service's units and node script are the lock's).
std::vector<Case> cases() {
    const Case descriptor3{"descriptor3",      Door::lock, Handover::descriptor,
                           {"--fossil=fd:{}"}, 3,          false};
    const Case socket_activation{"socket_activation",
                                 Door::lock,
                                 Handover::socket_activation,
                                 {"--fossil=stdio", "--telnet=server", "--charset=auto"},
                                 -1,
                                 true};
    const Case listen{"listen", Door::lock, Handover::listen, {"--fossil=listen:127.0.0.1:{}"},
                      -1,       true};
    const Case pty{"pty", Door::lock, Handover::pty, {"--fossil={}"}, -1, false};
    std::vector<Case> all = {
        descriptor3,
        Case{"descriptor4_server",
             Door::lock,
             Handover::descriptor,
             {"--fossil=fd:{}", "--telnet=server"},
             4,
             true},
        socket_activation,
        Case{"systemd_example", Door::lock, Handover::systemd_example, {}, -1, true},
        Case{"connect_back",
             Door::lock,
             Handover::connect_back,
             {"--fossil=connect:127.0.0.1:{}"},
             -1,
             true},
        listen,
        pty,
    };
    for (const Case& c : {descriptor3, socket_activation, listen, pty})
        all.push_back(for_door(c, Door::bulletin, "bulletin_"));
    // The BBS negotiated telnet and names the socket only in the drop file.
    all.push_back(Case{"bulletin_door32_type2", Door::bulletin, Handover::door32, {}, 3, false});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Handovers, HandedOverCaller, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
