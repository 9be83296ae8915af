#pragma once
// Headless output to a log (a file, a pipe, the journal): the program's
// console messages as UTF-8 text lines.
#include <cstddef>
#include <string>

#include "pc/core/console.h"

namespace pc {

// One console write as log text: CP437 as UTF-8, bells and other controls
// dropped, every line ended and no line empty; a write is one message, so its
// last line ends even when the program gave it no line end.
std::string log_lines(const char* data, size_t size);

class LogConsole final : public Console {
public:
    explicit LogConsole(int fd) : out_(fd) {}
    void write(const char* data, size_t size) override;
    bool read_line(char*, size_t) override { return false; }

private:
    HeadlessConsole out_;
};

}  // namespace pc
