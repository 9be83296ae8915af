// The decision: pass on percentage, on time or with no percentage.
#include <gtest/gtest.h>

#include "lock/lock.h"

namespace {

// Both comparisons include equality: a percent of 50 against a threshold of 50 passes, and so does
// 1300 against an unlock time of 1300.
TEST(Decision, PassesOnAnyRule) {
    struct Case {
        const char* name;
        int32_t now, unlock, percent, threshold;
        bool pass;
    };
    // A percent of exactly 0 is a rule of its own: it passes against a threshold of 50, while -5
    // fails even against 0 until the time is up.
    const Case cases[] = {
        {"locked", 1200, 1300, 10, 50, false},
        {"percentage equal", 1200, 1300, 50, 50, true},
        {"percentage one below", 1200, 1300, 49, 50, false},
        {"percentage above", 1200, 1300, 51, 50, true},
        {"time equal", 1300, 1300, 10, 50, true},
        {"time one before", 1259, 1300, 10, 50, false},
        {"no percentage", 1200, 1300, 0, 50, true},
        {"negative percentage, threshold 0", 1200, 1300, -5, 0, false},
        {"negative percentage, time up", 1300, 1300, -5, 0, true},
        {"threshold 0", 1200, 1300, 5, 0, true},
        {"419 against 420", 1200, 1300, 419, 420, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lock::caller_may_pass(c.now, c.unlock, c.percent, c.threshold), c.pass)
            << "case=" << c.name;
}

}  // namespace
