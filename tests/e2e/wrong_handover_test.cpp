// A descriptor handed over that is no caller's line ends the door at once
// with a message that names it and status 1, never an ordinary end after a
// carrier lost: a listening or datagram socket, one with no caller, a pipe
// or a file (unless --raw or --telnet says it carries the caller's bytes),
// as fd:N and as standard input and output; and socket activation without
// Accept=yes, which hands over its listening socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "door_process.h"
#include "support/callers.h"

namespace {

int tcp_listener() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) return -1;
    return fd;
}

int udp_socket() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }
int unconnected_socket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
int pipe_end() {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return -1;
    close(p[1]);
    return p[0];
}

TEST(WrongHandover, ADescriptorThatIsNoCallerIsToldAtOnce) {
    test::TempDir scratch;
    const std::string file = scratch.write("file", "");
    struct Case {
        const char* name;
        std::function<int()> make;
        bool as_stdio;
        std::string extra;  // a machine option besides the line's
        std::string said;   // "" : accepted
    } cases[] = {
        {"listening socket as fd:5", tcp_listener, false, "",
         "FOSSIL: descriptor 5 is a listening socket: the service needs Accept=yes"},
        {"datagram socket as fd:5", udp_socket, false, "",
         "FOSSIL: descriptor 5 is a datagram socket, not a caller's connection"},
        {"socket with no caller as fd:5", unconnected_socket, false, "",
         "FOSSIL: descriptor 5 is a socket with no caller connected"},
        {"pipe as fd:5", pipe_end, false, "",
         "FOSSIL: descriptor 5 is a pipe, not a caller's line"},
        {"file as fd:5", [&] { return open(file.c_str(), O_RDONLY | O_CLOEXEC); }, false, "",
         "FOSSIL: descriptor 5 is a file, not a caller's line"},
        {"listening socket as stdio", tcp_listener, true, "",
         "FOSSIL: descriptor 0 is a listening socket: the service needs Accept=yes"},
        {"pipe as stdio", pipe_end, true, "",
         "FOSSIL: descriptor 0 is a pipe, not a caller's line"},
        {"pipe as stdio with --raw", pipe_end, true, "--raw", ""},
    };
    for (const Case& c : cases) {
        e2e::BbsTree tree;
        tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
        tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
        const std::string before = tree.read("TRIBBS/NWORK/DOORS.TMP");
        int fd = c.make();
        ASSERT_GE(fd, 0) << "case=" << c.name;
        std::vector<std::string> argv = {MIRWAY_BINARY, "--drive=C:" + tree.dir.path(),
                                         "--console=none",
                                         c.as_stdio ? "--fossil=stdio" : "--fossil=fd:5"};
        if (!c.extra.empty()) argv.push_back(c.extra);
        argv.push_back("DOOR.CFG");
        std::vector<std::pair<int, int>> at;
        if (c.as_stdio) {
            at = {{fd, 0}, {fd, 1}};
        } else {
            at = {{fd, 5}};
        }
        test::Child door(argv, {}, tree.mirway(), -1, -1, at);
        int status = door.wait(int(e2e::end_bound_ms));
        close(fd);
        if (c.said.empty()) {
            EXPECT_EQ(status, 0) << "case=" << c.name << " " << door.log;
            continue;
        }
        EXPECT_EQ(status, 1) << "case=" << c.name << " " << door.log;
        EXPECT_NE(door.log.find("mirway22: " + c.said), std::string::npos)
            << "case=" << c.name << " " << door.log;
        EXPECT_EQ(tree.read("TRIBBS/NWORK/DOORS.TMP"), before) << "case=" << c.name;
    }
}

// systemd-socket-activate --inetd without --accept starts the door on its
// listening socket at the first connection.
TEST(WrongHandover, SocketActivationWithoutAcceptIsTold) {
    e2e::BbsTree tree;
    int port = test::free_loopback_port();
    test::Child activator({"/usr/bin/systemd-socket-activate", "--inetd",
                           "--listen=127.0.0.1:" + std::to_string(port), MIRWAY_BINARY,
                           "--drive=C:" + tree.dir.path(), "--console=none", "--fossil=stdio",
                           "--telnet=server", "DOOR.CFG"},
                          {}, tree.mirway());
    ASSERT_TRUE(activator.log_until("Listening on")) << activator.log;
    int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_TRUE(activator.log_until(
        "mirway22: FOSSIL: descriptor 0 is a listening socket: the service needs Accept=yes"))
        << activator.log;
    close(caller);
    kill(activator.pid(), SIGTERM);
    activator.wait();
}

}  // namespace
