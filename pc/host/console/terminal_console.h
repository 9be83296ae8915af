#pragma once
// The sysop's terminal as the machine's console: the page drawn there (at
// every wait, and during bursts at the console pace), the keys typed there
// into the BIOS queue, CON teletyped on the screen, and the terminal lent to
// a child for the drop to the shell.
#include <memory>
#include <string>

#include "pc/core/console.h"
#include "pc/core/host_part.h"
#include "pc/core/machine.h"
#include "pc/host/console/pace.h"
#include "pc/host/console/terminal.h"
#include "pc/models/bios/screen_console.h"

namespace pc {

class TerminalConsole final : public Console, public HostPart {
public:
    // Takes over the terminal on fd; null with a message when it cannot be
    // driven. `own_fd` (or -1) is closed at the end.
    static std::unique_ptr<TerminalConsole> open(Machine& m, int fd, int own_fd,
                                                 std::string& error);
    ~TerminalConsole() override;

    // --- the CON device ---
    void write(const char* data, size_t size) override { con_.write(data, size); }
    bool read_line(char* buf, size_t size) override { return con_.read_line(buf, size); }
    void suspend() override;
    void resume() override;
    int terminal_fd() const override { return terminal_->alive() ? terminal_->fd() : -1; }

    // --- served by the machine's loop ---
    void pump(int64_t now_ns, bool fresh) override;
    void flush() override { draw(); }
    void watch(Watch& w) override;
    // Keys are read after a wait of the program's only (see the socket console).
    void woke(const Watch& w, int64_t now_ns) override;

    // CON output since the last line read (ScreenConsole::recent_output).
    const std::string& recent_output() const { return con_.recent_output(); }
    // The terminal's descriptor, alive or not.
    int fd() const { return terminal_->fd(); }
    // Gives the terminal back, the last page drawn and what was printed last
    // (a fatal message) written again below it, readable.
    void close();

private:
    TerminalConsole(Machine& m, std::unique_ptr<Terminal> terminal, int own_fd);
    void draw();

    Machine& m_;
    std::unique_ptr<Terminal> terminal_;
    ScreenConsole con_;
    KeyQueue& keys_;
    int own_fd_ = -1;
    ConsolePace pace_;
    bool suspended_ = false;
    bool closed_ = false;
};

}  // namespace pc
