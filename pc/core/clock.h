#pragma once
// Time source of the stand-in PC. Everything that waits or reads the time goes
// through one Clock, so tests can replace it with one they move by hand.
#include <fcntl.h>
#include <poll.h>

#include <cstddef>
#include <cstdint>

namespace pc {

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds on a clock that never steps (an arbitrary origin).
    virtual int64_t monotonic_ns() = 0;
    // The same clock read cheaply, lagging by up to a few ms: enough for the
    // 55 ms BIOS tick, which the program may read for every byte it sends.
    virtual int64_t coarse_ns() { return monotonic_ns(); }
    // Wall time (ns since the epoch) when the machine was started.
    virtual int64_t wall_start_ns() = 0;
    // Waits until one of fds is ready or timeout_ms has passed; poll(2) semantics.
    virtual int wait(pollfd* fds, size_t count, int timeout_ms) = 0;
    // Takes the open-file-description lock `lock` names on fd, waiting while
    // another opener holds an overlapping one: 0 once taken. -1 with errno
    // EAGAIN when it is held and timeout_ms is 0, EINTR when the wait ended
    // before it was let go (its time was up, or another signal came: the
    // caller looks at its clock and its end request), else the host's error.
    virtual int lock_wait(int fd, struct flock& lock, int timeout_ms) = 0;
};

// The host's clocks and a real poll(2).
class HostClock final : public Clock {
public:
    HostClock();
    int64_t monotonic_ns() override;
    int64_t coarse_ns() override;
    int64_t wall_start_ns() override { return wall_start_ns_; }
    int wait(pollfd* fds, size_t count, int timeout_ms) override;
    // A blocking lock request that a timer of this thread cuts short after
    // timeout_ms; the end signals cut it short too.
    int lock_wait(int fd, struct flock& lock, int timeout_ms) override;

private:
    int64_t wall_start_ns_ = 0;
};

// A clock that only moves when told to. A wait looks at the fds without
// blocking and, when nothing is ready, moves time on by the whole timeout. A
// lock wait tries the lock without blocking and, while it is held, moves
// time on by lock_step_ms and returns as a wait cut short, so the machine's
// entry points (where a test lets a holder go) run between the tries.
class ManualClock final : public Clock {
public:
    explicit ManualClock(int64_t wall_start_ns = 0) : wall_start_ns_(wall_start_ns) {}
    int64_t monotonic_ns() override { return now_ns_; }
    int64_t wall_start_ns() override { return wall_start_ns_; }
    int wait(pollfd* fds, size_t count, int timeout_ms) override;
    int lock_wait(int fd, struct flock& lock, int timeout_ms) override;
    static constexpr int lock_step_ms = 1;

    void advance_ns(int64_t ns) { now_ns_ += ns; }
    void advance_ms(int64_t ms) { now_ns_ += ms * 1'000'000; }
    // Number of waits that found nothing ready (each moved time on).
    int64_t idle_waits() const { return idle_waits_; }
    // Number of lock tries that found the range held.
    int64_t held_locks() const { return held_locks_; }

private:
    int64_t now_ns_ = 1'000'000'000;
    int64_t wall_start_ns_ = 0;
    int64_t idle_waits_ = 0;
    int64_t held_locks_ = 0;
};

// Wall time of a local date and time, for ManualClock's start.
int64_t local_time_ns(int year, int month, int day, int hour, int minute, int second);

}  // namespace pc
