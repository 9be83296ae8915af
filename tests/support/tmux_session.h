#pragma once
// A tmux server of the test's own (a private socket: tmux -L) with one
// session of a fixed size, for tests that look at a terminal screen.
#include <string>
#include <vector>

namespace test {

class TmuxSession {
public:
    // Starts `command` (run by /bin/sh) in a detached session of cols x rows.
    explicit TmuxSession(const std::string& command, int cols = 80, int rows = 25,
                         const std::string& term = "tmux-256color");
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }
    const std::string& socket() const { return socket_; }
    // The visible pane as text; with escapes, colours and attributes as SGR.
    std::string capture(bool escapes = false) const;
    // The pane's text as `rows` rows (lines are not padded to the width).
    std::vector<std::string> capture_rows(int rows = 25) const;
    // Sends keys as tmux names them ("F10", "Escape", "C-c") or literal text.
    void send_keys(const std::string& keys, bool literal = false) const;
    // Whether the pane's program has ended (the pane stays, remain-on-exit).
    bool pane_dead() const;
    // The pane's state: "#{alternate_on}" and other tmux formats.
    std::string format(const std::string& fmt) const;
    // Waits (really: this talks to another process) until pred(capture()) holds.
    bool wait_for(const std::string& text, int timeout_ms = 10000, bool escapes = false) const;
    bool wait_dead(int timeout_ms = 10000) const;

    // Runs tmux with the session's socket; returns its standard output.
    std::string tmux(const std::string& args) const;

private:
    std::string socket_;
    std::string target_;
    bool started_ = false;
};

// Quotes a string for /bin/sh.
std::string shell_quote(const std::string& s);

}  // namespace test
