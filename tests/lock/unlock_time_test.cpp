// The unlock time: DOOR.SYS line 44 plus the lock minutes, with whole hours
// carried, and a clock past midnight compared against it.
#include <gtest/gtest.h>

#include "lock/lock.h"

namespace {

// Checks the time arithmetic of the lock in steps: reading the call's start, adding the lock
// minutes, lifting the clock past midnight, and then all of these together. Times are hour * 100 +
// minute, so 1300 is 13:00, and hours may run beyond 24 so that a later day compares as larger.
// The last test sweeps calls, clocks and lock lengths to show that a longer lock does not open
// earlier.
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
    // Minutes are summed first and then carried: 12:45 plus 90 is 135 minutes past 12, hence
    // 14:15. 23:59 plus 32767 is 547 hours and 6 minutes past 23:00, giving 57006, which no longer
    // fits in 16 bits. A negative sum borrows an hour: 00:10 less 20 is hour -1, minute 50, so
    // -100 + 50 = -50.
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

TEST(UnlockTime, ClockBelowTheCallsStartIsTheNextDay) {
    struct Case {
        const char* name;
        int16_t now, call;
        int32_t compared;
    };
    // 2400 is added only when the clock is strictly below the call's start. Equal values stay as
    // they are, or a caller would pass in the very minute of the call.
    const Case cases[] = {
        {"after midnight", 10, 2350, 2410},
        {"just after midnight", 0, 2350, 2400},
        {"before midnight", 2355, 2350, 2355},
        {"at the call's start", 1300, 1300, 1300},
        {"normal", 1315, 1300, 1315},
        {"clock below the start, unlock today", 1200, 1300, 3600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lock::clock_for_unlock(c.now, c.call), c.compared) << "case=" << c.name;
}

// Whether the lock minutes have run out at the clock reading now, as the run
// decides it (a percentage that keeps the caller locked).
bool time_is_up(lock::CallTime call, int16_t minutes, int16_t now) {
    const int16_t call_hhmm = int16_t(call.hour * 100 + call.minute);
    // 10 per cent against a threshold of 50 does not pass, so the result depends on the time
    // alone.
    return lock::caller_may_pass(lock::clock_for_unlock(now, call_hhmm),
                                 lock::unlock_time_of(call, minutes), 10, 50);
}

TEST(UnlockTime, LockRunsOutAcrossMidnight) {
    struct Case {
        const char* name;
        int16_t hour, minute, lock_minutes, now;
        bool passes;
    };
    // 22:00 plus 180 minutes is 2500. The clock at 00:59 counts as 2459 and holds; at 01:00 it is
    // 2500 and passes.
    const Case cases[] = {
        {"23:30+15 at 00:10", 23, 30, 15, 10, true},
        {"23:59+0 at 00:01", 23, 59, 0, 1, true},
        {"23:50+20 at 00:05", 23, 50, 20, 5, false},
        {"23:50+20 at 00:10", 23, 50, 20, 10, true},
        {"23:50+20 at 23:59", 23, 50, 20, 2359, false},
        {"12:00+15 at 12:14", 12, 0, 15, 1214, false},
        {"12:00+15 at 12:15", 12, 0, 15, 1215, true},
        {"22:00+180 at 00:59", 22, 0, 180, 59, false},
        {"22:00+180 at 01:00", 22, 0, 180, 100, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(time_is_up({c.hour, c.minute}, c.lock_minutes, c.now), c.passes)
            << "case=" << c.name;
}

TEST(UnlockTime, LongerLockNeverPassesWhereAShorterOneHolds) {
    for (int call = 0; call < 24 * 60; call += 13) {
        const lock::CallTime start{int16_t(call / 60), int16_t(call % 60)};
        for (int clock = 0; clock < 24 * 60; clock += 17) {
            // The loop counts plain minutes, which must become hour * 100 + minute: 75 turns into
            // 115.
            const int16_t now = int16_t(clock / 60 * 100 + clock % 60);
            bool shorter_passes = time_is_up(start, 0, now);
            // Each length is compared with the one just before it, so once a lock holds, the
            // longer ones must hold too. 1500 goes beyond the 1440 minutes of a day, which covers
            // carries past midnight.
            for (int16_t minutes = 1; minutes <= 1500; ++minutes) {
                bool passes = time_is_up(start, minutes, now);
                ASSERT_FALSE(passes && !shorter_passes)
                    << "case=call " << call << " now " << now << " minutes " << minutes;
                shorter_passes = passes;
            }
        }
    }
}

}  // namespace
