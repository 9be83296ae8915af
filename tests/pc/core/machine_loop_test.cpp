// The machine's one loop: host parts flushed before every wait, watched
// during it, pumped afresh after it; wait_until ends when its condition
// holds or at its deadline on the machine's clock; a part is woken at the
// time it names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "pc/core/machine.h"
#include "support/core_machine.h"

namespace {

// A host part that records what the loop does to it.
struct Recorder final : pc::HostPart {
    std::string trail;
    int fd = -1;
    int slot = -1;
    bool readable = false;
    int64_t wake_at_ns = -1;
    int64_t pumped_at_ns = -1;

    void pump(int64_t now_ns, bool fresh) override {
        if (fresh) trail += "pump;";
        pumped_at_ns = now_ns;
    }
    void flush() override { trail += "flush;"; }
    void watch(pc::Watch& w) override {
        trail += "watch;";
        if (fd >= 0) slot = w.add(fd, POLLIN);
        w.wake_by(wake_at_ns);
    }
    void woke(const pc::Watch& w, int64_t) override {
        trail += "woke;";
        if (w.revents(slot) & POLLIN) readable = true;
    }
};

TEST(MachineLoop, APartIsFlushedWatchedThenPumpedAfresh) {
    test::CoreMachine cm;
    Recorder r;
    cm.machine.serve(r);
    cm.machine.idle();
    EXPECT_EQ(r.trail, "flush;watch;woke;pump;");
    r.trail.clear();
    cm.machine.stop_serving(r);
    cm.machine.idle();
    EXPECT_EQ(r.trail, "") << "no longer served";
}

TEST(MachineLoop, WaitUntilEndsWhenItsConditionHolds) {
    test::CoreMachine cm;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Recorder r;
    r.fd = fds[0];
    cm.machine.serve(r);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    int64_t start = cm.machine.elapsed_ns();
    EXPECT_TRUE(cm.machine.wait_until([&] { return r.readable; }, -1));
    EXPECT_EQ(cm.machine.elapsed_ns(), start) << "ready at once: no time passed";
    cm.machine.stop_serving(r);
    close(fds[0]);
    close(fds[1]);
}

TEST(MachineLoop, WaitUntilEndsAtItsDeadlineOnTheMachinesClock) {
    test::CoreMachine cm;
    int64_t start = cm.clock.monotonic_ns();
    EXPECT_FALSE(cm.machine.wait_until([] { return false; }, start + 1'000'000'000));
    int64_t waited = cm.clock.monotonic_ns() - start;
    EXPECT_GE(waited, 1'000'000'000);
    EXPECT_LT(waited, 1'000'000'000 + int64_t{pc::Machine::tick_ms} * 1'000'000);
}

// A part with something due (a character cut short, an answer awaited) is
// pumped at that time, not at the end of a tick or later.
TEST(MachineLoop, APartIsWokenAtTheTimeItNames) {
    test::CoreMachine cm;
    Recorder r;
    cm.machine.serve(r);
    int64_t start = cm.clock.monotonic_ns();
    r.wake_at_ns = start + 7'000'000;
    cm.machine.idle();
    EXPECT_EQ(r.pumped_at_ns, start + 7'000'000);
    cm.machine.stop_serving(r);
}

}  // namespace
