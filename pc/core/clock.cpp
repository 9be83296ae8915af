#include "pc/core/clock.h"

#include <ctime>

namespace pc {

namespace {
int64_t read_clock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

HostClock::HostClock() : wall_start_ns_(read_clock(CLOCK_REALTIME)) {}

int64_t HostClock::monotonic_ns() { return read_clock(CLOCK_MONOTONIC); }
int64_t HostClock::coarse_ns() { return read_clock(CLOCK_MONOTONIC_COARSE); }

int HostClock::wait(pollfd* fds, size_t count, int timeout_ms) {
    if (count == 0 && timeout_ms > 0) {
        timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
        while (nanosleep(&ts, &ts) != 0) {
        }
        return 0;
    }
    int n = poll(fds, count, timeout_ms);
    return n < 0 ? 0 : n;
}

int ManualClock::wait(pollfd* fds, size_t count, int timeout_ms) {
    int n = count ? poll(fds, count, 0) : 0;
    if (n > 0) return n;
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
    tm.tm_isdst = -1;
    return int64_t{std::mktime(&tm)} * 1'000'000'000;
}

}  // namespace pc
