#include "pc/host/process/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace pc::host {

namespace {

constexpr std::array<int, 4> end_signals{SIGHUP, SIGTERM, SIGINT, SIGQUIT};

volatile sig_atomic_t end_flag = 0;
bool caught = false;
std::array<struct sigaction, end_signals.size()> previous{};
int wake_read = -1, wake_write = -1;
char fatal_remove_path[sizeof(sockaddr_un{}.sun_path)] = {};
volatile sig_atomic_t fatal_remove_armed = 0;
volatile sig_atomic_t at_once = 0;
void (*volatile terminal_restore)() =
    nullptr;  // no program to end in order: the first signal ends it

void on_end_signal(int sig) {
    if (!end_flag && !at_once) {
        end_flag = 1;
        int saved = errno;
        char byte = 1;
        ssize_t n = ::write(wake_write, &byte, 1);
        (void)n;
        errno = saved;
        return;
    }
    // The end is under way and another signal came (or nothing ends in order):
    // do not keep the sender waiting.
    if (void (*restore)() = terminal_restore) restore();
    if (fatal_remove_armed) ::unlink(fatal_remove_path);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void catch_end_signals() {
    if (caught) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fds[0] = fds[1] = -1;
    wake_read = fds[0];
    wake_write = fds[1];
    end_flag = 0;
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : end_signals) sigaddset(&sa.sa_mask, sig);
    // No SA_RESTART: a blocking call (poll, waitpid) returns at once with EINTR.
    for (size_t i = 0; i < end_signals.size(); ++i) ::sigaction(end_signals[i], &sa, &previous[i]);
    // Nor may they stay blocked, as a parent that reads its own signals
    // through a descriptor can leave them for its children.
    ::sigprocmask(SIG_UNBLOCK, &sa.sa_mask, nullptr);
    caught = true;
}

void end_at_once_on_signals() {
    catch_end_signals();
    at_once = 1;
}

void end_signal_set(sigset_t& set) {
    sigemptyset(&set);
    for (int sig : end_signals) sigaddset(&set, sig);
}

void release_end_signals() {
    if (!caught) return;
    at_once = 0;
    for (size_t i = 0; i < end_signals.size(); ++i)
        ::sigaction(end_signals[i], &previous[i], nullptr);
    caught = false;
    ::close(wake_read);
    ::close(wake_write);
    wake_read = wake_write = -1;
}

bool end_signalled() { return end_flag != 0; }

int end_signal_fd() { return wake_read; }

void restore_terminal_at_fatal_signal(void (*restore)()) { terminal_restore = restore; }

void remove_at_fatal_signal(const char* path) {
    fatal_remove_armed = 0;
    if (!path || std::strlen(path) >= sizeof fatal_remove_path) return;
    std::memcpy(fatal_remove_path, path, std::strlen(path) + 1);
    fatal_remove_armed = 1;
}

}  // namespace pc::host
