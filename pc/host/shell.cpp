/*
 * Lends a terminal to the user's command interpreter and takes it back afterwards. The child
 * becomes a process group of its own, takes the terminal's foreground, puts the terminal on
 * descriptors 0-2 and execs the shell. The parent blocks until that child ends, then makes its own
 * group the foreground again. A failed exec reaches the parent only as the exit status
 * could_not_start.
 */
#include "pc/host/shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

// Goes on after short writes and EINTR; another error or a zero return silently drops the rest of
// the text.
void write_all(int fd, const char* text) {
    size_t size = std::strlen(text);
    while (size > 0) {
        ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        size -= size_t(n);
    }
}

// In the child after a failed exec: the sysop reads why before the door's
// screen comes back.
[[noreturn]] void report_and_exit(const char* shell, int error) {
    write_all(STDOUT_FILENO, "Cannot start the command interpreter ");
    write_all(STDOUT_FILENO, shell);
    write_all(STDOUT_FILENO, ": ");
    write_all(STDOUT_FILENO, std::strerror(error));
    write_all(STDOUT_FILENO, "\nPress Enter to return to the door.....\n");
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n' && c != '\r') {
    }
    ::_exit(could_not_start);
}

}  // namespace

int run_shell_on(int fd, const char* banner, const int* close_fds, size_t close_count) {
    const char* shell = std::getenv("SHELL");
    if (!shell || shell[0] == '\0') shell = "/bin/sh";
    const char* base = std::strrchr(shell, '/');
    // The last path component becomes the shell's argv[0]: /bin/bash runs as bash.
    base = base ? base + 1 : shell;
    write_all(fd, banner);

    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        give_terminal(fd, ::getpid());
        for (size_t i = 0; i < close_count; ++i) ::close(close_fds[i]);
        ::dup2(fd, STDIN_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        // An fd of 0, 1 or 2 is now one of the shell's own standard descriptors and must stay
        // open.
        if (fd > STDERR_FILENO) ::close(fd);
        // Ignored signals and the signal mask both survive exec, so both are reset here; otherwise
        // Ctrl-C or job control could fail in the shell.
        for (int sig :
             {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGPIPE, SIGHUP, SIGTERM})
            ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execl(shell, base, static_cast<char*>(nullptr));
        report_and_exit(shell, errno);
    }

    int status = -1;
    if (pid > 0) {
        ::setpgid(pid, pid);  // either side may get there first
        give_terminal(fd, pid);
        int st = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &st, 0);
        } while (r < 0 && errno == EINTR);
        // A shell killed by a signal leaves status at -1, as does a failed fork.
        if (r == pid && WIFEXITED(st) && WEXITSTATUS(st) != could_not_start)
            status = WEXITSTATUS(st);
        give_terminal(fd, ::getpgrp());
    }
    return status;
}

}  // namespace pc::host
