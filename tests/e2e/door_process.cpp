/*
 * Builds a throwaway BBS directory and runs the door in it as a child process, for tests that
 * check its output, exit status and running time. The tree is copied from the examples, and its
 * drop files are edited before the door starts, since the child works inside that directory.
 * Standard output and standard error share one pipe, which both waiting calls drain into the same
 * result. The final wait also reaps the child, and the destructor calls it if the test did not.
 */
#include "door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>

#include "pc/host/process/signals.h"
#include "support/tmux_session.h"

namespace e2e {

BbsTree::BbsTree() {
    std::filesystem::copy(std::string(MIRWAY_SOURCE_DIR) + "/examples/bbs", dir.path(),
                          std::filesystem::copy_options::recursive);
}

void BbsTree::remove(const std::string& file) const {
    std::error_code ec;
    std::filesystem::remove(dir / file, ec);
}

void BbsTree::call_begins_now() const {
    std::time_t now = std::time(nullptr);
    char hhmm[8];
    std::strftime(hhmm, sizeof hhmm, "%H:%M", std::localtime(&now));
    set_line("TRIBBS/DOOR.SYS", 44, hhmm);
}

void BbsTree::add_example_bulletin() const {
    std::filesystem::copy_file(std::string(MIRWAY_SOURCE_DIR) + "/examples/doors/BULLETIN.TXT",
                               mirway() + "/BULLETIN.TXT");
}

void BbsTree::write_door32_sys(const std::string& type, const std::string& handle,
                               const std::string& minutes) const {
    // The map iterates in key order, so the keys serve as line numbers for the reader. A missing
    // key would not leave a blank line: the later lines would move up.
    const std::map<int, std::string> lines = {
        {1, type},   {2, handle}, {3, "38400"}, {4, "Some BBS 1.0"}, {5, "1"}, {6, "Jo Newcomer"},
        {7, "JoJo"}, {8, "10"},   {9, minutes}, {10, "1"},           {11, "1"}};
    std::string bytes;
    for (const auto& [n, text] : lines) bytes += text + "\r\n";
    write("TRIBBS/door32.sys", bytes);
    write("MIRWAY/DOOR.CFG", "DOOR32\r\nC:\\TRIBBS\r\n\r\n\r\n0\r\n");
}

void BbsTree::set_line(const std::string& file, int n, const std::string& text) const {
    std::istringstream in(read(file));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    if (int(lines.size()) < n) lines.resize(size_t(n));
    lines[size_t(n - 1)] = text;
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    write(file, out);
}

DoorProcess::DoorProcess(const BbsTree& tree, const DoorOptions& options)
    : timeout_ms_(options.timeout_ms) {
    std::vector<std::string> args;
    if (!options.faketime.empty()) {
        // "@..." is libfaketime's own form, which may also run the clock faster; a
        // plain time starts the clock there.
        std::string start = options.faketime[0] == '@' ? options.faketime : "@" + options.faketime;
        args = {"env", "LD_PRELOAD=" MIRWAY_FAKETIME_LIB, "FAKETIME=" + start};
    }
    args.push_back(options.program);
    args.push_back("--drive=C:" + tree.dir.path());
    for (const std::string& m : options.machine) args.push_back(m);
    for (const std::string& d : options.door) args.push_back(d);

    int out[2];
    // Close-on-exec drops both pipe ends at exec. The copies dup2 makes on 1 and 2 lack the flag,
    // so the door keeps just those.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    const std::string cwd = tree.mirway();
    pid_ = fork();
    if (pid_ == 0) {
        setsid();  // no controlling terminal: the door runs headless unless told otherwise
        dup2(out[1], 1);
        dup2(out[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        // A kept descriptor must survive exec under the same number, because the drop file or the
        // machine option names it by that number.
        for (int fd : options.keep_fds) fcntl(fd, F_SETFD, 0);
        if (options.end_signals_blocked) {
            // As a daemon that takes its signals through signalfd may leave them.
            sigset_t set;
            pc::host::end_signal_set(set);
            sigprocmask(SIG_BLOCK, &set, nullptr);
        }
        if (chdir(cwd.c_str()) != 0) _exit(126);
        // libfaketime is preloaded ahead of a sanitizer build's runtime.
        std::string asan = "verify_asan_link_order=0";
        // Options already in the environment are kept, with these joined after a colon.
        if (const char* old = getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
        // The leak check's wait at exit aborts on a clock run faster ("x100").
        if (options.faketime.find(" x") != std::string::npos) asan += ":detect_leaks=0";
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held this end, reading would never reach end of file, even after the door
    // exits.
    close(out[1]);
    out_fd_ = out[0];
}

DoorProcess::~DoorProcess() {
    if (!done_) wait();
}

// The time allowed runs from this call, not from the fork. A second call returns the stored
// result. A door that is killed at the deadline, or ends by a signal, leaves the status at its
// initial value.
DoorRun DoorProcess::wait() {
    if (done_) return result_;
    done_ = true;
    if (pid_ <= 0) return result_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    bool open = true;
    while (open) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count());
        if (left <= 0) break;
        pollfd p{out_fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which decides whether
        // to stop.
        if (poll(&p, 1, left) <= 0) continue;
        char buf[4096];
        ssize_t n = read(out_fd_, buf, sizeof buf);
        if (n <= 0)
            open = false;
        else
            result_.output.append(buf, size_t(n));
    }
    int st = 0;
    if (open) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &st, 0);
    } else {
        // The output closes at exit; wait for the status within the time left.
        while (waitpid(pid_, &st, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &st, 0);
                // From here, open means the door ran out of time, which keeps the status of the
                // killed child out of the result.
                open = true;
                break;
            }
            usleep(1000);
        }
    }
    close(out_fd_);
    if (!open && WIFEXITED(st)) result_.status = WEXITSTATUS(st);
    return result_;
}

// Text already collected counts, and matches may span two reads because the search covers the
// whole output. What is read here stays in the result that wait() returns later.
bool DoorProcess::wait_for_output(const std::string& text, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (result_.output.find(text) == std::string::npos) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count());
        if (left <= 0 || done_) return false;
        pollfd p{out_fd_, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        char buf[4096];
        ssize_t n = read(out_fd_, buf, sizeof buf);
        if (n <= 0) return false;
        result_.output.append(buf, size_t(n));
    }
    return true;
}

// The inner quoting protects the path and socket within the script, the outer one passes the
// script to sh as one argument. The echo makes the client's exit status visible on screen, such as
// CLIENT-EXIT-0.
std::string attach_command(const std::string& sock, const std::string& shell) {
    return "sh -c " + test::shell_quote(
                          "SHELL=" + shell + " LANG=C.UTF-8 " + test::shell_quote(MIRWAY_BINARY) +
                          " --attach=" + test::shell_quote(sock) + "; echo CLIENT-EXIT-$?");
}

DoorRun run_door(const BbsTree& tree, const DoorOptions& options) {
    DoorProcess p(tree, options);
    return p.wait();
}

// The time covers the fork, the door's whole run and the reaping. A null run discards the result.
double elapsed_ms_of(const BbsTree& tree, const DoorOptions& options, DoorRun* run) {
    auto start = std::chrono::steady_clock::now();
    DoorRun r = run_door(tree, options);
    auto end = std::chrono::steady_clock::now();
    if (run) *run = r;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace e2e
