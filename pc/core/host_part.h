#pragma once
// What the machine's loop serves on the host's side: a caller's line, a
// console, the end signals. A part is pumped at the program's entry points
// (after every wait or look, and at the machine's pace between), flushed before
// every wait, and watched during one.
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

// What one wait watches: descriptors, and the earliest moment (on the
// machine's clock, as pump's now_ns) a part must be woken at.
class Watch {
public:
    // Watches fd for events; the slot its answer is read from after the wait.
    int add(int fd, short events) {
        fds_.push_back(pollfd{fd, events, 0});
        return int(fds_.size()) - 1;
    }
    // What the wait found on a slot (0 for a slot this wait did not have).
    short revents(int slot) const {
        return slot >= 0 && size_t(slot) < fds_.size() ? fds_[size_t(slot)].revents : 0;
    }
    void wake_by(int64_t at_ns) {
        if (at_ns >= 0 && (wake_at_ns_ < 0 || at_ns < wake_at_ns_)) wake_at_ns_ = at_ns;
    }
    int64_t wake_at_ns() const { return wake_at_ns_; }
    std::vector<pollfd>& fds() { return fds_; }
    void clear() {
        fds_.clear();
        wake_at_ns_ = -1;
    }

private:
    std::vector<pollfd> fds_;
    int64_t wake_at_ns_ = -1;
};

class HostPart {
public:
    virtual ~HostPart() = default;
    // At an entry point; `fresh`: a wait or a look came since the last pump,
    // so whatever the part paces is due now.
    virtual void pump(int64_t now_ns, bool fresh) {
        (void)now_ns;
        (void)fresh;
    }
    // Before every wait: what should be out on the host goes now.
    virtual void flush() {}
    // What the coming wait (or look) watches for this part.
    virtual void watch(Watch& watch) { (void)watch; }
    // What the wait found.
    virtual void woke(const Watch& watch, int64_t now_ns) {
        (void)watch;
        (void)now_ns;
    }
};

// The device models' side of an entry point: host input is pumped already;
// they move it into their registers and deliver the interrupts that are due.
// `paced`: after a wait or look, and at the machine's pace between. Between
// paced entry points the models are pumped only while `due`: something may
// have moved an interrupt request since they last looked.
class DevicePump {
public:
    virtual ~DevicePump() = default;
    virtual void pump(bool paced, int64_t now_ns) = 0;
    bool due = true;
};

}  // namespace pc
