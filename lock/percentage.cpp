// The caller's percentage: (messages posted + addend) / divisor x 100, in the
// 80-bit extended format whose rounding decides ties at whole percentages.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "bbsdata/environment.h"
#include "door/session/kit.h"
#include "lock/lock.h"
#include "lock/messages.h"

#if LDBL_MANT_DIG != 64
#error "the caller's percentage needs long double in the 80-bit extended format"
#endif

namespace lock {

static_assert(LDBL_MANT_DIG == 64, "long double must have a 64-bit significand");

int32_t percentage_of(int32_t messages_posted, int32_t percent_addend, int32_t percent_divisor) {
    // The counters are first held as single-precision values.
    const float a1 = float(messages_posted);
    const float a2 = float(percent_addend);
    const float d = float(percent_divisor);
    if (d == 0.0f) return 0;
    // volatile keeps each step rounded to the extended format on its own.
    volatile long double s = static_cast<long double>(a1) + static_cast<long double>(a2);
    volatile long double q = s / static_cast<long double>(d);
    volatile long double p = q * 100.0L;
    const long double t = std::trunc(static_cast<long double>(p));
    if (t >= 2147483647.0L) return INT32_MAX;
    if (t <= -2147483648.0L) return INT32_MIN;
    return int32_t(t);
}

int32_t caller_percentage() {
    // The whole 32-bit number: 65537 must not wrap to another caller's record.
    int32_t user = kit::number(read_numbered_line(door_sys_path, 26, messages::user_number).text);
    users_file.open();
    int32_t count = users_file.record_count();
    if (user < 1) kit::fatal("%s", messages::user_too_low);
    if (user > count) kit::fatal("%s", messages::user_too_high);
    users_file.read(user);
    const USERSDATA& r = users_file.record;
    int32_t percent = percentage_of(r.messages_posted(), r.percent_addend(), r.percent_divisor());
    users_file.close();
    return percent;
}

}  // namespace lock
