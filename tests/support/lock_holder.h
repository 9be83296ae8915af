#pragma once
// Another node holding a record lock: a child process with its own open of
// the file, and a look at the kernel's lock table for a waiter blocked on it.
// Everything here waits on events (a pipe, the lock table), never on time.
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace test {

class LockHolder {
public:
    static constexpr size_t max_write_bytes = 8192;
    // Holds bytes [start, start + length) of path with a write lock, after
    // writing `partial` at start (a transfer under way); returns once it holds.
    LockHolder(const std::string& path, off_t start, off_t length, const std::string& partial = "");
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool holds() const { return holds_; }
    pid_t pid() const { return pid_; }
    // Writes `bytes` (at most max_write_bytes) at the range's start, then
    // lets go (closes its file); returns once it has.
    void write_and_let_go(const std::string& bytes = "");
    // Killed with SIGKILL in the middle of whatever it does; returns once it is gone.
    void kill();

private:
    void reap();
    pid_t pid_ = -1;
    int to_child_ = -1, from_child_ = -1;
    bool holds_ = false;
};

// Requests blocked in the kernel's lock table on the file at path.
int blocked_lock_requests(const std::string& path);
// Returns once a request is blocked on path, or (blocked false) once none
// is; false when that has not come after timeout_ms.
bool wait_for_blocked_lock_request(const std::string& path, bool blocked = true,
                                   int timeout_ms = 10000);

}  // namespace test
