#pragma once
// The CON device while the local screen is live: output is teletyped at the
// cursor as DOS shows it, and a line read echoes there. What was written
// since the last line read is kept, so a message printed just before the
// end can be shown again once the terminal is given back.
#include <string>

#include "pc/core/console.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/bios/video.h"

namespace pc {

class ScreenConsole final : public Console {
public:
    ScreenConsole(Machine& m, Video& video, KeyQueue& keys) : m_(m), video_(video), keys_(keys) {}
    void write(const char* data, size_t size) override;
    bool read_line(char* buf, size_t size) override;

    // Output since the last line read (bells left out), at most tail_bytes.
    const std::string& recent_output() const { return recent_; }
    static constexpr size_t tail_bytes = 4096;
    // Set when the keyboard can never deliver another key.
    bool input_closed = false;

private:
    Machine& m_;
    Video& video_;
    KeyQueue& keys_;
    std::string recent_;
};

}  // namespace pc
