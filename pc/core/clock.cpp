/*
 * Supplies time and waiting either from the host or from a counter that moves only when told. Both
 * lock waits first try the lock without blocking and use errno to tell a held range from a real
 * error. The host's then arms a timer aimed at the calling thread and blocks, so the signal breaks
 * the request with EINTR; the manual one moves its counter on and returns EINTR at once.
 */
#include "pc/core/clock.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace pc {

namespace {
int64_t read_clock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

timespec timespec_of_ms(int64_t ms) {
    return timespec{time_t(ms / 1000), long(ms % 1000) * 1'000'000L};
}

// A lock wait's timer signals its own thread with this; the handler does
// nothing, and without SA_RESTART the blocked request returns with EINTR.
int lock_timer_signal() { return SIGRTMIN; }
void on_lock_timer(int) {}
bool lock_timer_ready() {
    static const bool installed = [] {
        struct sigaction sa {};
        sa.sa_handler = on_lock_timer;
        sigemptyset(&sa.sa_mask);
        return ::sigaction(lock_timer_signal(), &sa, nullptr) == 0;
    }();
    if (!installed) return false;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, lock_timer_signal());
    // The handler is installed once for the process, but the signal mask belongs to each thread,
    // so every call unblocks the signal for its caller.
    return ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr) == 0;
}

// After the first expiry the timer fires again this often: one that came
// before the request blocked is followed by another.
constexpr int64_t lock_timer_repeat_ms = 10;

bool lock_held(int error) { return error == EAGAIN || error == EACCES; }
}  // namespace

HostClock::HostClock() : wall_start_ns_(read_clock(CLOCK_REALTIME)) {}

int64_t HostClock::monotonic_ns() { return read_clock(CLOCK_MONOTONIC); }
int64_t HostClock::coarse_ns() { return read_clock(CLOCK_MONOTONIC_COARSE); }

int HostClock::wait(pollfd* fds, size_t count, int timeout_ms) {
    if (count == 0 && timeout_ms > 0) {
        timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
        // An interrupted sleep leaves the remainder in ts, so the loop resumes and the full
        // timeout passes despite signals.
        while (nanosleep(&ts, &ts) != 0) {
        }
        return 0;
    }
    int n = poll(fds, count, timeout_ms);
    // A failed poll, including one cut short by a signal, looks like a timeout with nothing ready.
    return n < 0 ? 0 : n;
}

int HostClock::lock_wait(int fd, struct flock& lock, int timeout_ms) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    if (!lock_held(errno)) return -1;
    errno = EAGAIN;
    if (timeout_ms <= 0 || !lock_timer_ready()) return -1;
    sigevent ev{};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = lock_timer_signal();
    ev._sigev_un._tid = ::gettid();
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0) {
        errno = EAGAIN;
        return -1;
    }
    itimerspec when{};
    when.it_value = timespec_of_ms(timeout_ms);
    when.it_interval = timespec_of_ms(lock_timer_repeat_ms);
    if (::timer_settime(timer, 0, &when, nullptr) != 0) {
        ::timer_delete(timer);
        errno = EAGAIN;
        return -1;
    }
    int r = ::fcntl(fd, F_OFD_SETLKW, &lock);
    // Saved first, because deleting the timer may change errno.
    int error = errno;
    // A signal the timer sent meanwhile is taken (and does nothing) as this returns.
    ::timer_delete(timer);
    if (r == 0) return 0;
    errno = error == EDEADLK ? EAGAIN : error;
    return -1;
}

int ManualClock::lock_wait(int fd, struct flock& lock, int timeout_ms) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    if (!lock_held(errno)) return -1;
    ++held_locks_;
    if (timeout_ms <= 0) {
        errno = EAGAIN;
        return -1;
    }
    // With 50 ms asked, one call moves time on by 1 ms only; the caller has to try again for the
    // rest.
    advance_ms(timeout_ms < lock_step_ms ? timeout_ms : lock_step_ms);
    errno = EINTR;
    return -1;
}

int ManualClock::wait(pollfd* fds, size_t count, int timeout_ms) {
    int n = count ? poll(fds, count, 0) : 0;
    if (n > 0) return n;
    // A failed poll may leave old revents, so they are cleared before reporting nothing ready.
    for (size_t i = 0; i < count; ++i) fds[i].revents = 0;
    ++idle_waits_;
    if (timeout_ms > 0) advance_ms(timeout_ms);
    return 0;
}

int64_t local_time_ns(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Minus one lets mktime decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return int64_t{std::mktime(&tm)} * 1'000'000'000;
}

}  // namespace pc
