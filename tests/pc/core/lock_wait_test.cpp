// A record lock waited for on the host: taken the moment its holder lets go
// or dies, refused once the bound has passed, and cut short by an end the
// host asks for, which then ends the program through its exit path. The
// host's own wait with holders that act on events (a request blocked in the
// kernel's lock table); the bound on the test's clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include "pc/core/pc.h"
#include "support/core_machine.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace {

constexpr off_t record_start = 1024, record_bytes = 1024;

struct flock write_lock() {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = record_start;
    fl.l_len = record_bytes;
    return fl;
}

class LockWait : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string path = dir.write("USERS.DAT", std::string(4096, '.'));
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ~LockWait() override { ::close(fd); }

    std::string record() const {
        std::string s(size_t(record_bytes), '\0');
        return ::pread(fd, s.data(), s.size(), record_start) == ssize_t(s.size()) ? s : "";
    }
    // The lock this test's handle holds, let go for the next case.
    void let_go() {
        struct flock fl = write_lock();
        fl.l_type = F_UNLCK;
        ::fcntl(fd, F_OFD_SETLK, &fl);
    }
};

TEST_F(LockWait, OnTheHostTakenTheMomentTheHolderGoes) {
    struct Case {
        const char* name;
        bool killed;
        std::string record_starts;  // what the holder got into the file
    } cases[] = {
        {"lets go after its write: the write is seen whole", false, "the holder's record"},
        {"killed in the middle of its transfer", true, "half a rec"},
    };
    for (const auto& c : cases) {
        test::LockHolder holder(path, record_start, record_bytes, c.killed ? "half a rec" : "");
        ASSERT_TRUE(holder.holds()) << "case=" << c.name;
        bool seen_blocked = false;
        std::thread other([&] {
            seen_blocked = test::wait_for_blocked_lock_request(path);
            if (c.killed || !seen_blocked)
                holder.kill();
            else
                holder.write_and_let_go("the holder's record");
        });
        pc::HostClock clock;
        struct flock fl = write_lock();
        int r = clock.lock_wait(fd, fl, 60'000);
        other.join();
        EXPECT_TRUE(seen_blocked) << "case=" << c.name << ": the request blocked";
        EXPECT_EQ(r, 0) << "case=" << c.name;
        EXPECT_EQ(record().rfind(c.record_starts, 0), 0u) << "case=" << c.name;
        let_go();
    }
}

TEST_F(LockWait, OnTheHostABoundOfNothingTriesOnce) {
    test::LockHolder holder(path, record_start, record_bytes);
    pc::HostClock clock;
    struct flock fl = write_lock();
    errno = 0;
    EXPECT_EQ(clock.lock_wait(fd, fl, 0), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(test::blocked_lock_requests(path), 0);
}

volatile sig_atomic_t end_signalled = 0;
void on_end_signal(int) { end_signalled = 1; }
int exit_handler_runs = 0;
void count_exit() { ++exit_handler_runs; }

// A signal the host ends the program with comes while the request is blocked.
TEST_F(LockWait, OnTheHostAnEndSignalCutsTheWaitShort) {
    test::LockHolder holder(path, record_start, record_bytes);
    struct sigaction sa {
    }, old{};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
    end_signalled = 0;
    exit_handler_runs = 0;
    pc::HostClock clock;
    pc::Machine machine({}, clock);
    pc::MachineScope scope(machine);
    machine.set_end_request([] { return end_signalled != 0; });
    pc::atexit(count_exit);
    pthread_t waiter = ::pthread_self();
    bool seen_blocked = false, cut_short = false;
    std::thread other([&] {
        seen_blocked = test::wait_for_blocked_lock_request(path);
        ::pthread_kill(waiter, SIGUSR1);
        // A wait the signal did not end is ended by the holder's death:
        // the lock is then taken and the program goes on.
        cut_short = test::wait_for_blocked_lock_request(path, false);
        if (!cut_short) holder.kill();
    });
    int status = -1;
    try {
        struct flock fl = write_lock();
        machine.lock_wait(fd, fl, 60'000);
    } catch (const pc::ProgramExit& e) {
        status = e.status;
    }
    other.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    EXPECT_TRUE(seen_blocked);
    EXPECT_TRUE(cut_short);
    EXPECT_EQ(status, pc::Machine::requested_end_status);
    EXPECT_EQ(exit_handler_runs, 1);
    EXPECT_EQ(test::blocked_lock_requests(path), 0);
    EXPECT_TRUE(holder.holds());
}

// The machine's wait on the test's clock: the holder acts at a moment of it.
TEST_F(LockWait, TheBoundOnTheMachinesClock) {
    struct Case {
        const char* name;
        int bound_ms;
        int64_t let_go_ms;  // -1: holds on
        bool killed;
        int64_t end_ms;  // an end asked for from then on; -1: none
        bool ended;      // the program ended (else lock_wait returned `result`)
        int result;
        int64_t done_ms;
    } cases[] = {
        {"let go within the bound: taken then", 1000, 300, false, -1, false, 0, 300},
        {"killed within the bound: taken then", 1000, 700, true, -1, false, 0, 700},
        {"let go at the bound's last moment", 1000, 1000, false, -1, false, 0, 1000},
        {"held past the bound: refused at it", 1000, 1500, false, -1, false, -1, 1000},
        {"a bound of nothing: refused at once", 0, -1, false, -1, false, -1, 0},
        {"an end asked for meanwhile", 1000, -1, false, 400, true, 0, 400},
    };
    for (const auto& c : cases) {
        test::LockHolder holder(path, record_start, record_bytes);
        ASSERT_TRUE(holder.holds()) << "case=" << c.name;
        test::CoreMachine tm;
        exit_handler_runs = 0;
        pc::atexit(count_exit);
        auto elapsed_ms = [&tm] { return tm.machine.elapsed_ns() / 1'000'000; };
        tm.machine.at_every_entry([&] {
            if (c.let_go_ms >= 0 && elapsed_ms() >= c.let_go_ms && holder.holds())
                c.killed ? holder.kill() : holder.write_and_let_go();
        });
        tm.machine.set_end_request([&] { return c.end_ms >= 0 && elapsed_ms() >= c.end_ms; });
        int result = 1, error = 0;
        std::optional<int> status = tm.run([&] {
            struct flock fl = write_lock();
            result = tm.machine.lock_wait(fd, fl, c.bound_ms);
            error = errno;
        });
        EXPECT_EQ(status.has_value(), c.ended) << "case=" << c.name;
        if (c.ended) {
            EXPECT_EQ(status, pc::Machine::requested_end_status) << "case=" << c.name;
            EXPECT_EQ(exit_handler_runs, 1) << "case=" << c.name;
        } else {
            EXPECT_EQ(result, c.result) << "case=" << c.name;
            if (c.result != 0) {
                EXPECT_EQ(error, EAGAIN) << "case=" << c.name;
            }
        }
        EXPECT_EQ(elapsed_ms(), c.done_ms) << "case=" << c.name;
        let_go();
    }
}

}  // namespace
