/*
 * Forks a child that locks a range of a file through its own open and then obeys the parent over
 * two pipes. The child reports H once it holds the lock or E if it failed, waits for a length and
 * bytes, writes them, closes the file and reports G. The parent blocks on those letters, so no
 * sleeps are needed. Separate functions read /proc/locks to learn whether someone else is waiting
 * for the file.
 */
#include "support/lock_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

namespace test {

namespace {

bool put(int fd, char c) { return ::write(fd, &c, 1) == 1; }
// Gives 0 when the other end is gone, so a child that died reads as neither H nor G.
char take(int fd) {
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : 0;
}

}  // namespace

LockHolder::LockHolder(const std::string& path, off_t start, off_t length,
                       const std::string& partial) {
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0) return;
    if (::pipe2(up, O_CLOEXEC) != 0) {
        ::close(down[0]);
        ::close(down[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        int fd = ::open(path.c_str(), O_RDWR);
        // Zeroed because an open-file-description lock requires l_pid to be 0.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = length;
        // The order matters: nothing is written unless the lock was got, and H follows only when
        // the partial bytes are in place. The request does not wait, so a range already locked
        // gives E at once.
        bool held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 &&
                    ::pwrite(fd, partial.data(), partial.size(), start) == ssize_t(partial.size());
        put(up[1], held ? 'H' : 'E');
        // What to write before letting go comes as its length and bytes (no
        // allocation in the child of a process that may have threads).
        static char bytes[max_write_bytes];
        uint32_t n = 0;
        if (::read(down[0], &n, sizeof n) != ssize_t(sizeof n) || n > sizeof bytes) _exit(1);
        // A pipe may deliver a long message in parts, so reads go on until n bytes are in.
        for (uint32_t got = 0; got < n;) {
            ssize_t r = ::read(down[0], bytes + got, n - got);
            if (r <= 0) _exit(1);
            got += uint32_t(r);
        }
        if (::pwrite(fd, bytes, n, start) != ssize_t(n)) _exit(1);
        ::close(fd);
        // Sent after the close that drops the lock, so the parent cannot go on while the range is
        // still held.
        put(up[1], 'G');
        _exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    to_child_ = down[1];
    from_child_ = up[0];
    // The parent has closed its copy of the write end, so a child that dies early ends this read
    // instead of hanging it.
    if (pid_ > 0) holds_ = take(from_child_) == 'H';
}

LockHolder::~LockHolder() {
    if (pid_ > 0) kill();
    if (to_child_ >= 0) ::close(to_child_);
    if (from_child_ >= 0) ::close(from_child_);
}

void LockHolder::write_and_let_go(const std::string& bytes) {
    if (pid_ <= 0) return;
    // Longer input is cut: of 9000 bytes the first 8192 are written. With none, n is 0 and the
    // child just lets go.
    auto n = uint32_t(bytes.size() < max_write_bytes ? bytes.size() : max_write_bytes);
    std::string message(reinterpret_cast<const char*>(&n), sizeof n);
    message.append(bytes, 0, n);
    if (::write(to_child_, message.data(), message.size()) == ssize_t(message.size()))
        take(from_child_);
    reap();
}

void LockHolder::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    reap();
}

void LockHolder::reap() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Makes a later kill or write_and_let_go do nothing, rather than signal a process number that
    // may have been reused.
    pid_ = -1;
    holds_ = false;
}

int blocked_lock_requests(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    // "2: -> OFDLCK ADVISORY  WRITE -1 fe:00:10954121 0 41": a blocked
    // request, the file named by device and inode.
    const std::string inode = ":" + std::to_string(st.st_ino);
    std::ifstream in("/proc/locks");
    int blocked = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" -> ") == std::string::npos) continue;
        std::istringstream words(line);
        for (std::string w; words >> w;)
            if (w.size() > inode.size() &&
                w.compare(w.size() - inode.size(), inode.size(), inode) == 0 &&
                w.find(':') != w.rfind(':')) {
                ++blocked;
                break;
            }
    }
    return blocked;
}

bool wait_for_blocked_lock_request(const std::string& path, bool blocked, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The state is tested before the deadline, so a condition already met succeeds even with a
    // time-out of 0.
    while ((blocked_lock_requests(path) > 0) != blocked) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace test
