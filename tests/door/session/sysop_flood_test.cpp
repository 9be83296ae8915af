// A sysop's client that floods the console with keys does not starve the
// caller: the kit's key loop takes the local keyboard first, and the
// console's keys come in at the program's waits only, so the caller's key
// is taken between two batches.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "door/session/door.h"
#include "pc/host/console/console_frames.h"
#include "pc/host/console/console_socket.h"
#include "session_fixture.h"

namespace {

namespace wire = pc::console_wire;

TEST(SysopFlood, TheCallersKeyIsTakenBetweenTheSysopsKeys) {
    test::SessionMachine sm;
    auto caller = sm.remote();
    sm.tm.machine.config.console_socket = sm.dir / "node.sock";
    std::string error;
    ASSERT_TRUE(pc::start_socket_console(sm.tm.machine, error)) << error;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s",
                  sm.tm.machine.config.console_socket.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::string frames;
    wire::put_hello(frames, wire::HelloKind::attach);
    for (int i = 0; i < 10000; ++i) wire::put_key(frames, 0x1E61);  // 'a', again and again
    size_t sent = 0;
    while (sent < frames.size()) {
        ssize_t n = send(fd, frames.data() + sent, frames.size() - sent, MSG_DONTWAIT);
        if (n <= 0) break;
        sent += size_t(n);
    }
    ASSERT_GT(sent, 1000u);
    sm.tm.machine.idle();  // the client attaches; its first keys come in
    // The door's work takes time, as it does on a real host.
    sm.tm.machine.at_every_entry([&] { sm.tm.clock.advance_ns(200'000); });
    caller->typed.assign(1, 'Z');
    int calls = 0;
    int key = 0;
    while (calls < 200 && key != 'Z') {
        ++calls;
        sm.tm.run([&] { key = door_get_key(); });
    }
    EXPECT_EQ(key, 'Z') << "after " << calls << " keys";
    EXPECT_LE(calls, 2 * pc::KeyQueue::capacity + 1);
    pc::stop_socket_console(sm.tm.machine, 0);
    close(fd);
}

}  // namespace
