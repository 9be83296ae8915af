#pragma once
// How much of the program's output a line gathers before it hands it to the
// host at once. A tty or pipe is handed flush_at_bytes: that also bounds what
// waits in the program when the caller pauses, falls behind or hangs up. A
// socket that takes every hand-over whole is handed twice as much each time,
// up to socket_bytes (each send costs a pass through the host's network
// stack); once it refuses any part of one, it is back at tty_bytes, and while
// more than that waits unsent it takes nothing more: a slow caller paces the
// program as before.
#include <algorithm>
#include <cstddef>

namespace pc::host {

class HandOver {
public:
    static constexpr size_t tty_bytes = 4096;
    static constexpr size_t socket_bytes = 65536;

    void set_socket(bool socket) { max_ = socket ? socket_bytes : tty_bytes; }
    size_t largest() const { return max_; }
    // The next hand-over's size.
    size_t size() const { return size_; }
    // A hand-over went to the host; `all_taken`: it took all of it.
    void handed(bool all_taken) { size_ = all_taken ? std::min(2 * size_, max_) : tty_bytes; }
    // With `unsent` bytes refused so far, the line takes nothing more.
    bool behind(size_t unsent) const { return max_ > tty_bytes && unsent > tty_bytes; }

private:
    size_t size_ = tty_bytes;
    size_t max_ = tty_bytes;
};

}  // namespace pc::host
