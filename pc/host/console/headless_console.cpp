#include "pc/host/console/headless_console.h"

#include <unistd.h>

#include <memory>

#include "pc/core/console.h"
#include "pc/core/machine.h"
#include "pc/host/console/log_console.h"
#include "pc/host/process/device_identity.h"
#include "pc/models/bios/cp437.h"

namespace pc {

std::string terminal_text(const char* data, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        auto ch = uint8_t(data[i]);
        char buf[4];
        if (ch < 0x80) {
            text += char(ch);
        } else {
            text.append(buf, utf8_encode(cp437_to_unicode[ch], buf));
        }
    }
    return text;
}

namespace {

// Standard error, unless that is a caller's line.
int headless_fd(const Machine& m) { return is_a_line(m, STDERR_FILENO) ? -1 : STDERR_FILENO; }

// Headless output to a terminal.
class Cp437TextConsole final : public Console {
public:
    explicit Cp437TextConsole(int fd) : out_(fd) {}
    void write(const char* data, size_t size) override {
        std::string text = terminal_text(data, size);
        out_.write(text.data(), text.size());
    }
    bool read_line(char*, size_t) override { return false; }

private:
    HeadlessConsole out_;
};

}  // namespace

void go_headless(Machine& m) {
    int fd = headless_fd(m);
    if (fd < 0) {
        m.console = std::make_unique<HeadlessConsole>(fd);
    } else if (isatty(fd)) {
        m.console = std::make_unique<Cp437TextConsole>(fd);
    } else {
        m.console = std::make_unique<LogConsole>(fd);
    }
}

}  // namespace pc
