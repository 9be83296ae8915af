// The unlock time: DOOR.SYS line 44 plus the lock minutes, with whole hours
// carried, and a clock past midnight compared against it.
#include <gtest/gtest.h>

#include "lock/lock.h"

namespace {

TEST(CallTime, ReadsTheForms) {
    struct Case {
        const char* line;
        int16_t hour, minute;
    };
    const Case cases[] = {
        {"12:30\n", 12, 30}, {"09:05\n", 9, 5}, {" 9:05\n", 9, 5}, {"9:35\n", 9, 35},
        {"9:5\n", 9, 5},     {"12:3\n", 12, 3}, {"12\n", 12, 0},   {"1", 1, 0},
        {"", 0, 0},          {"23:59", 23, 59},
    };
    for (const Case& c : cases) {
        lock::CallTime t = lock::call_time_of(c.line);
        EXPECT_EQ(t.hour, c.hour) << "case=" << c.line;
        EXPECT_EQ(t.minute, c.minute) << "case=" << c.line;
    }
}

TEST(UnlockTime, CarriesWholeHours) {
    struct Case {
        const char* name;
        int16_t hour, minute, lock_minutes;
        int32_t unlock;
    };
    const Case cases[] = {
        {"30 reaches the hour", 12, 30, 30, 1300},
        {"31", 12, 30, 31, 1301},
        {"90 carries once", 12, 45, 90, 1415},
        {"zero minutes", 14, 5, 0, 1405},
        {"several hours", 10, 0, 185, 1305},
        {"past midnight", 23, 50, 20, 2410},
        {"largest lock stays positive", 23, 59, 32767, 57006},
        {"negative lock", 0, 10, -20, -50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lock::unlock_time_of({c.hour, c.minute}, c.lock_minutes), c.unlock)
            << "case=" << c.name;
}

TEST(UnlockTime, ClockPastMidnightCountsOn) {
    struct Case {
        const char* name;
        int16_t now;
        int32_t unlock;
        int16_t call;
        int32_t compared;
    };
    const Case cases[] = {
        {"after midnight", 10, 2410, 2350, 2410},
        {"just after midnight", 0, 2410, 2350, 2400},
        {"before midnight", 2355, 2410, 2350, 2355},
        {"clock set back, unlock today", 1200, 1330, 1300, 1200},
        {"normal", 1315, 1330, 1300, 1315},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lock::clock_for_unlock(c.now, c.unlock, c.call), c.compared) << "case=" << c.name;
}

}  // namespace
