/*
 * Runs a program inside a private tmux server so a test can type at it and read its screen. The
 * work is done by tmux commands run through a shell, and the socket name ties them to one server.
 * The constructor sets the options before it starts the program, and the destructor kills the
 * server. The waiting methods ask tmux again and again until the answer fits or time runs out.
 */
#include "support/tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace test {

namespace {
// Together with the process id this keeps socket names apart, both within one test binary and
// between binaries running at once.
std::atomic<int> session_counter{0};

// Reads until end of file and drops the exit status, so a popen that fails looks the same as a
// command that printed nothing.
std::string run_capture(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}
}  // namespace

std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            // A single quote can't stand inside single quotes: close, add an escaped one, open
            // again. it's becomes 'it'\''s'.
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

TmuxSession::TmuxSession(const std::string& command, int cols, int rows, const std::string& term)
    : socket_("mirway-test-" + std::to_string(getpid()) + "-" + std::to_string(session_counter++)),
      target_("t") {
    // -f /dev/null: no user configuration; the pane stays after its program
    // ends so the test can look at what was left. A sanitized binary under
    // faketime (a preloaded library) must not insist on coming first.
    std::string asan = "verify_asan_link_order=0";
    // The caller's options go first because the sanitizer lets a later setting win over an earlier
    // one.
    if (const char* old = getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
    // exec replaces the shell with the program, so the pane ends when the program itself does.
    std::string cmd = "tmux -L " + socket_ + " -f /dev/null new-session -d -s " + target_ + " -x " +
                      std::to_string(cols) + " -y " + std::to_string(rows) + " -e TERM=" + term +
                      " -e " + shell_quote("ASAN_OPTIONS=" + asan) + " " +
                      shell_quote("exec " + command) + " 2>&1";
    std::string set_options = "tmux -L " + socket_ + " set-option -g remain-on-exit on 2>&1";
    // Options must hold before the program can end: start the server with a
    // placeholder session first.
    run_capture("tmux -L " + socket_ + " -f /dev/null new-session -d -s init -x " +
                std::to_string(cols) + " -y " + std::to_string(rows) + " 'sleep 60' 2>&1");
    run_capture(set_options);
    run_capture("tmux -L " + socket_ + " set-option -g default-terminal " + term + " 2>&1");
    run_capture(cmd);
    // Only now, with the real session up: a server left without sessions would exit.
    run_capture("tmux -L " + socket_ + " kill-session -t init 2>&1");
    // If the session failed to start, the query prints no name and started_ stays false.
    started_ = format("#{session_name}").find(target_) != std::string::npos;
}

TmuxSession::~TmuxSession() { run_capture("tmux -L " + socket_ + " kill-server 2>&1"); }

std::string TmuxSession::tmux(const std::string& args) const {
    return run_capture("tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

std::vector<std::string> TmuxSession::capture_rows(int rows) const {
    std::vector<std::string> out;
    std::istringstream in(capture());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    // Missing rows become empty strings and extra ones are dropped, so a test can index every row
    // it asked for.
    out.resize(size_t(rows));
    return out;
}

std::string TmuxSession::capture(bool escapes) const {
    return tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t " + target_);
}

void TmuxSession::send_keys(const std::string& keys, bool literal) const {
    // Without -l tmux reads "Enter" as the key; with it, the five letters are typed.
    tmux("send-keys -t " + target_ + (literal ? " -l " : " ") + shell_quote(keys));
}

std::string TmuxSession::format(const std::string& fmt) const {
    std::string out = tmux("display-message -p -t " + target_ + " " + shell_quote(fmt));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool TmuxSession::pane_dead() const { return format("#{pane_dead}") == "1"; }

// Checks the deadline before it looks, so a timeout of 0 returns false without a capture.
bool TmuxSession::wait_for(const std::string& text, int timeout_ms, bool escapes) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (capture(escapes).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool TmuxSession::wait_dead(int timeout_ms) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        // A failed query gives an empty string, which counts as still running.
        if (pane_dead()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace test
