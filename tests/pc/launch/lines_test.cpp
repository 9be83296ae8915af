// The machine's caller lines as its host side handles them: a line that
// cannot be opened told on the console, a listener's wait for its caller
// ended by the bound or the sysop's F9, what is left handed over at the end.
#include <gtest/gtest.h>

#include <regex>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "pc/host/line/line.h"
#include "pc/host/line/transports.h"
#include "pc/launch/lines.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/fit.h"
#include "support/callers.h"
#include "support/test_machine.h"

namespace {

using pc::host::Line;

TEST(Transports, ALineThatCannotBeOpenedEndsTheProgram) {
    test::TestMachine tm;
    std::string error;
    pc::attach_com_line(tm.machine, 0,
                        std::make_unique<Line>(
                            "COM1", pc::host::make_transport("/nonexistent/ttyS0", error), true));
    EXPECT_EQ(tm.run([] { pc::outp(0x3FC, 0x0B); }), 1);
    EXPECT_NE(tm.console.output.find("COM1: cannot open /nonexistent/ttyS0"), std::string::npos)
        << tm.console.output;
}

TEST(Transports, AListenerWithNoCallerEndsAtItsBound) {
    test::TestMachine tm;
    std::string error;
    auto t = pc::host::make_transport("listen:127.0.0.1:0,wait=3", error);
    ASSERT_NE(t, nullptr) << error;
    pc::attach_com_line(tm.machine, 0, std::make_unique<Line>("COM1", std::move(t), true));
    int64_t start_ns = tm.machine.elapsed_ns();
    EXPECT_EQ(tm.run([] { pc::outp(0x3FC, 0x0B); }), 0) << "no caller: an ordinary end";
    EXPECT_GE(tm.machine.elapsed_ns() - start_ns, 3'000'000'000);
    EXPECT_NE(tm.console.output.find("Waiting for a caller on 127.0.0.1:"), std::string::npos)
        << tm.console.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(tm.console.output, m,
                                  std::regex("on 127\\.0\\.0\\.1:([1-9][0-9]*) - connect with: "
                                             "telnet 127\\.0\\.0\\.1 ([0-9]+)\r\n")))
        << "the port taken is shown, and how to reach it: " << tm.console.output;
    EXPECT_EQ(m[1], m[2]);
}

TEST(Transports, F9EndsTheWaitForACallerAndNoKeyIsKept) {
    for (bool f9 : {false, true}) {
        test::TestMachine tm;
        std::string error;
        auto t = pc::host::make_transport("listen:127.0.0.1:0,wait=60", error);
        ASSERT_NE(t, nullptr) << error;
        pc::attach_com_line(tm.machine, 0, std::make_unique<Line>("COM1", std::move(t), true));
        pc::key_queue(tm.machine).push(0x1E61);
        if (f9) pc::key_queue(tm.machine).push(0x4300);
        int64_t start_ns = tm.machine.elapsed_ns();
        EXPECT_EQ(tm.run([] { pc::outp(0x3FC, 0x0B); }), 0) << "case=" << f9;
        int64_t waited_ns = tm.machine.elapsed_ns() - start_ns;
        if (f9) {
            EXPECT_LT(waited_ns, 1'000'000'000) << "F9 ends the wait at once";
        } else {
            EXPECT_GE(waited_ns, 60'000'000'000) << "another key does not";
        }
        EXPECT_TRUE(pc::key_queue(tm.machine).empty()) << "case=" << f9;
    }
}

// At the end the machine's lines hand over what the host had not taken yet
// before they close, for a few seconds while the host takes it (on the
// host's clock: the caller is a real reader).
TEST(Lines, CloseHandsOverWhatTheHostHadNotTakenYet) {
    pc::HostClock clock;
    pc::Machine machine({}, clock);
    pc::fit_models(machine);
    pc::MachineScope scope(machine);
    test::SocketPair pair = test::loopback_pair();
    int small = 32768;  // buffers far below what is written
    setsockopt(pair.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(pair.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    pc::attach_fossil_line(
        machine, std::make_unique<Line>("FOSSIL", pc::host::make_fd_transport(pair.door), false));
    Line& line = *pc::lines(machine).line(pc::Lines::fossil_index);
    ASSERT_TRUE(line.open());
    std::string big(400000, 'x');
    std::string got;
    // A slow caller: 4 KB a millisecond, so the host refuses most of it at first.
    std::thread reader([&] {
        char buf[4096];
        while (got.size() < big.size()) {
            pollfd p{pair.caller, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) return;
            ssize_t n = read(pair.caller, buf, sizeof buf);
            if (n <= 0) return;
            got.append(buf, size_t(n));
            poll(nullptr, 0, 1);
        }
    });
    line.write(reinterpret_cast<const uint8_t*>(big.data()), big.size());
    pc::lines(machine).close();
    reader.join();
    EXPECT_EQ(got.size(), big.size());
    close(pair.caller);
}

}  // namespace
