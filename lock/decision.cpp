// Pass or lock, and what a locked caller is shown.
#include "door/session/door.h"
#include "door/session/file_display.h"
#include "lock/lock.h"
#include "lock/messages.h"
#include "pc/core/pc.h"
#include "pc/models/dos/files.h"

namespace lock {

namespace {
// A LOCK.ANS that is there but cannot be read (a directory, no permission)
// would show nothing, so the caller gets the built-in screen instead.
bool lock_file_readable() {
    if (!kit::file_exists(messages::lock_file)) return false;
    FILE* f = pc::dos::fopen(messages::lock_file, "rt");
    if (!f) return false;
    std::fclose(f);
    return true;
}
}  // namespace

// The caller passes on percentage (equality included), on time (equality
// included), or with no percentage at all.
bool caller_may_pass(int32_t now, int32_t unlock, int32_t percent, int32_t threshold) {
    return percent >= threshold || now >= unlock || percent == 0;
}

void decide_lock(int32_t now, int32_t unlock, int32_t percent, int32_t threshold) {
    if (caller_may_pass(now, unlock, percent, threshold)) {
        pass_caller();
        return;
    }
    pc::set_call_outcome("locked");
    if (lock_file_readable())
        door_display_file(messages::lock_file);
    else
        show_lock_screen();
}

}  // namespace lock
