// The run-wide values of the lock door.
#include "lock/lock.h"

namespace lock {

char door_sys_path[line_chars + 1] = {};
int16_t lock_minutes = 0;
int16_t call_hhmm = 0;
int32_t unlock_hhmm = 0;
int16_t now_hhmm = 0;
int32_t exempt_percent = 0;
int32_t caller_percent = 0;

}  // namespace lock
