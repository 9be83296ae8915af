#include "pc/host/process/shell.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "pc/core/fd_write.h"
#include "pc/host/process/signals.h"

namespace pc::host {

namespace {

constexpr int could_not_start = 127;

// Hands the terminal's foreground to pgrp. A background process that does so
// gets SIGTTOU, which is held back around the call.
void give_terminal(int fd, pid_t pgrp) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    tcsetpgrp(fd, pgrp);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void write_text(int fd, const char* text) { write_all(fd, text, std::strlen(text)); }

// In the child after a failed exec: the sysop reads why before the program's
// screen comes back.
[[noreturn]] void report_and_exit(const char* shell, int error) {
    write_text(STDOUT_FILENO, "Cannot start the command interpreter ");
    write_text(STDOUT_FILENO, shell);
    write_text(STDOUT_FILENO, ": ");
    write_text(STDOUT_FILENO, std::strerror(error));
    write_text(STDOUT_FILENO, "\nPress Enter to return to the door.....\n");
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n' && c != '\r') {
    }
    ::_exit(could_not_start);
}

// Waits for the child; its raw wait status, or -1 when waiting failed.
int wait_child(pid_t pid, bool (*hang_up)()) {
    constexpr auto look_every = std::chrono::milliseconds(50);
    constexpr auto grace = std::chrono::seconds(2);
    std::optional<std::chrono::steady_clock::time_point> hung_up;
    bool killed = false;
    for (;;) {
        int st = 0;
        pid_t r = ::waitpid(pid, &st, hang_up ? WNOHANG : 0);
        if (r == pid) return st;
        if (r < 0 && errno != EINTR) return -1;
        if (!hang_up) continue;
        auto now = std::chrono::steady_clock::now();
        if (!hung_up && hang_up()) {
            ::kill(-pid, SIGHUP);
            ::kill(-pid, SIGCONT);
            hung_up = now;
        } else if (hung_up && !killed && now - *hung_up >= grace) {
            ::kill(-pid, SIGKILL);
            killed = true;
        }
        // A signal cuts the pause short (no restart of interrupted calls).
        ::poll(nullptr, 0, int(look_every.count()));
    }
}

}  // namespace

int run_shell_on(int fd, const char* banner, const int* close_fds, size_t close_count,
                 bool (*hang_up)()) {
    const char* shell = std::getenv("SHELL");
    if (!shell || shell[0] == '\0') shell = "/bin/sh";
    const char* base = std::strrchr(shell, '/');
    base = base ? base + 1 : shell;
    write_text(fd, banner);

    // The end signals wait out the fork: a child still running the parent's
    // handler would take one that is the parent's to act on.
    sigset_t ends, before;
    end_signal_set(ends);
    sigprocmask(SIG_BLOCK, &ends, &before);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        give_terminal(fd, ::getpid());
        for (size_t i = 0; i < close_count; ++i) ::close(close_fds[i]);
        ::dup2(fd, STDIN_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        if (fd > STDERR_FILENO) ::close(fd);
        for (int sig :
             {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGPIPE, SIGHUP, SIGTERM})
            ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execl(shell, base, static_cast<char*>(nullptr));
        report_and_exit(shell, errno);
    }

    sigprocmask(SIG_SETMASK, &before, nullptr);
    int status = -1;
    if (pid > 0) {
        ::setpgid(pid, pid);  // either side may get there first
        give_terminal(fd, pid);
        int st = wait_child(pid, hang_up);
        if (st != -1 && WIFEXITED(st) && WEXITSTATUS(st) != could_not_start)
            status = WEXITSTATUS(st);
        give_terminal(fd, ::getpgrp());
    }
    return status;
}

}  // namespace pc::host
