// The caller's percentage in the 80-bit extended format.
#include <gtest/gtest.h>

#include <climits>

#include "lock/lock.h"

namespace {

// The quotient is taken before the factor of 100 and the fraction is cut off: 21/5 lands just
// under 420 and gives 419, while 29/100 still gives 29.
TEST(Percentage, ExtendedPrecisionDecidesTies) {
    struct Case {
        const char* name;
        int32_t posted, addend, divisor, percent;
    };
    // A divisor of 0 gives 0, and sums or results outside the 32-bit range stop at its limits and
    // don't wrap.
    const Case cases[] = {
        {"21/5", 21, 0, 5, 419},
        {"29/100", 29, 0, 100, 29},
        {"7/10", 7, 0, 10, 70},
        {"3+2 over 10", 3, 2, 10, 50},
        {"divisor 0", 500, 7, 0, 0},
        {"divisor -1", 3, 0, -1, -300},
        {"negative counters", -5, 0, 10, -50},
        {"saturates high", INT32_MAX, INT32_MAX, 1, INT32_MAX},
        {"saturates low", INT32_MIN, INT32_MIN, 1, INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lock::percentage_of(c.posted, c.addend, c.divisor), c.percent)
            << "case=" << c.name;
}

}  // namespace
