// The caller passes on percentage (equality included), on time (equality
// included), or with no percentage at all.
#include "lock/lock.h"

namespace lock {

bool caller_may_pass(int32_t now, int32_t unlock, int32_t percent, int32_t threshold) {
    return percent >= threshold || now >= unlock || percent == 0;
}

}  // namespace lock
