/*
 * Joins a terminal to the machine: program output goes through con_ to the video page, draw()
 * shows that page, and woke() moves typed keys into the machine's queue. While suspended_ or
 * closed_ is set, drawing and key reading do nothing, which leaves the terminal to a child or its
 * owner.
 */
#include "pc/host/console/terminal_console.h"

#include <unistd.h>

#include "pc/core/fd_write.h"
#include "pc/host/console/headless_console.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/bios/video.h"

namespace pc {

std::unique_ptr<TerminalConsole> TerminalConsole::open(Machine& m, int fd, int own_fd,
                                                       std::string& error) {
    std::unique_ptr<Terminal> t = Terminal::open(fd, error);
    // On failure own_fd is not closed; it stays with the caller.
    if (!t) return nullptr;
    auto c = std::unique_ptr<TerminalConsole>(new TerminalConsole(m, std::move(t), own_fd));
    c->draw();
    return c;
}

TerminalConsole::TerminalConsole(Machine& m, std::unique_ptr<Terminal> terminal, int own_fd)
    : m_(m),
      terminal_(std::move(terminal)),
      con_(m, video_adapter(m), key_queue(m)),
      keys_(key_queue(m)),
      own_fd_(own_fd) {}

TerminalConsole::~TerminalConsole() { close(); }

void TerminalConsole::draw() {
    if (suspended_ || closed_) return;
    terminal_->draw(video_adapter(m_), m_.memory);
    pace_.drawn(m_.clock.monotonic_ns());
}

void TerminalConsole::pump(int64_t now_ns, bool) {
    if (suspended_ || closed_) return;
    if (pace_.draw_due(now_ns)) draw();
}

void TerminalConsole::woke(const Watch&, int64_t) {
    if (suspended_ || closed_) return;
    int room = keys_.room();
    terminal_->read_keys(keys_);
    // Only a key takes room in the queue, so a change of size does not count as activity.
    if (keys_.room() < room) m_.note_activity();  // a key came for the program
    if (!terminal_->alive()) con_.input_closed = true;
}

void TerminalConsole::watch(Watch& w) {
    if (suspended_ || closed_ || !terminal_->alive()) return;
    // With the key buffer full the terminal is not read, so it must not wake a wait.
    if (keys_.room() == 0) return;
    w.add(terminal_->fd(), POLLIN);
}

void TerminalConsole::suspend() {
    if (suspended_ || closed_) return;
    draw();
    terminal_->suspend();
    suspended_ = true;
}

void TerminalConsole::resume() {
    if (!suspended_ || closed_) return;
    // Cleared first, because draw() returns at once while it is set.
    suspended_ = false;
    terminal_->resume();
    draw();
}

void TerminalConsole::close() {
    if (closed_) return;
    // The last draw must come before closed_ is set, which would stop it.
    if (!suspended_) draw();
    closed_ = true;
    terminal_->close();
    // What was printed last (a fatal message) stays readable on the terminal.
    const std::string& recent = con_.recent_output();
    std::string tail = terminal_text(recent.data(), recent.size());
    if (!tail.empty() && tail.back() != '\n') tail += '\n';
    // Written after the screen is left, so it lands on the normal screen. own_fd_ may be this same
    // descriptor and is therefore closed afterwards.
    write_all(terminal_->fd(), tail.data(), tail.size());
    if (own_fd_ >= 0) ::close(own_fd_);
    own_fd_ = -1;
}

}  // namespace pc
