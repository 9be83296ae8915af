#pragma once
// The sysop's terminal through ncursesw: draws the text page (CP437 glyphs,
// the 16 IBM colours, blink, the cursor) and decodes the keys typed there.
// Only this file and terminal.cpp know curses.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "pc/host/console/keymap.h"
#include "pc/models/bios/text_page.h"
#include "pc/models/bios/video.h"

namespace pc {

class KeyQueue;
class Memory;

class Terminal {
public:
    // Takes over the terminal on fd (a tty); nullptr with a message when the
    // terminal cannot be driven (see type_problem).
    static std::unique_ptr<Terminal> open(int fd, std::string& error);
    // Why TERM names no terminal a screen can be drawn on (unset, unknown,
    // no cursor addressing as with dumb), and what to set; "" when it does.
    static std::string type_problem(int fd);
    // Gives the terminal back as it was.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Draws the cells, cursor and bells that changed since the last draw;
    // nothing at all when nothing changed.
    void draw(const Video& video, const Memory& memory);
    void draw(const TextPage& page);
    // Moves the keys typed so far into the BIOS queue.
    void read_keys(KeyQueue& keys);
    // False once the terminal has hung up: no key will ever come.
    bool alive() const { return alive_; }
    // How often the terminal has changed its size.
    uint32_t resizes() const { return resizes_; }
    int fd() const { return fd_; }

    // Around a child that uses the terminal (the drop to the shell).
    void suspend();
    void resume();
    // Leaves the screen: the terminal back in its own modes, the screen as
    // it was before. Also done by the destructor.
    void close();

    // Restores the terminal from a signal handler (async-signal-safe).
    static void restore_from_signal();

private:
    Terminal() = default;
    void put_cell(int row, int col, uint16_t cell, bool mono);
    void check_hangup();

    struct ScreenHandle;
    std::unique_ptr<ScreenHandle> screen_;
    int fd_ = -1;
    bool alive_ = true;
    uint32_t resizes_ = 0;
    bool open_ = false;
    bool drawn_ = false;
    bool last_mono_ = false;
    int colour_mode_ = 0;  // 2: 16 colours, 1: 8 colours and bold, 0: none
    int cursor_shown_ = -1;
    int last_lines_ = 0, last_cols_ = 0;
    uint64_t last_generation_ = 0;
    uint32_t last_bells_ = 0;
    std::array<uint16_t, video::rows * video::columns> last_{};
    std::array<int8_t, video::rows> last_fit_{};
    KeyDecoder decoder_;
};

}  // namespace pc
