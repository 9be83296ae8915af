#include "pc/core/idle_rule.h"

namespace pc {

IdleAction IdleRule::decide_poll(Poll what) {
    poll_ = what;
    // The first empty poll since a wait looks at what the host has brought
    // meanwhile (bytes that arrived while the program was busy, a key).
    if (!looked_ && !quiet_) {
        look_ = Look::first;
        seen_before_look_ = polls_seen_;
        came_ = false;
        return IdleAction::look;
    }
    return decide();
}

IdleAction IdleRule::after_look() {
    Look which = look_;
    look_ = Look::none;
    looked_ = true;
    bool came = came_;
    polls_seen_ = came ? 0 : seen_before_look_;
    quiet_ = !came;
    if (came) return IdleAction::go_on;
    return which == Look::first ? decide() : IdleAction::wait;
}

IdleAction IdleRule::decide() {
    uint32_t bit = 1u << unsigned(poll_);
    bool waits_at_once = poll_ == Poll::time_slice || poll_ == Poll::halt;
    if (!waits_at_once && !(polls_seen_ & bit)) {
        polls_seen_ |= bit;
        return IdleAction::go_on;
    }
    if (!waits_at_once && unread_bytes_ > 0) {
        --unread_bytes_;  // the program took a byte from its own ring
        polls_seen_ = bit;
        return IdleAction::go_on;
    }
    // The program is waiting; a wait now would only delay what has come in.
    if (!quiet_) {
        look_ = Look::second;
        seen_before_look_ = polls_seen_;
        came_ = false;
        return IdleAction::look;
    }
    polls_seen_ = 0;
    return IdleAction::wait;
}

}  // namespace pc
