#include "pc/host/console/headless_console.h"

#include <unistd.h>

#include <memory>

#include "pc/core/console.h"
#include "pc/host/console/log_console.h"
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

// Headless output to a terminal.
class Cp437TextConsole final : public Console {
public:
    explicit Cp437TextConsole(int fd) : out_(fd) {}
    void write(const char* data, size_t size) override {
        std::string text = terminal_text(data, size);
        out_.write(text.data(), text.size());
        if (size > 0) unfinished_ = data[size - 1] != '\n';
    }
    bool read_line(char*, size_t) override { return false; }
    void end_line() override {
        if (unfinished_) out_.write("\n", 1);
        unfinished_ = false;
    }

private:
    HeadlessConsole out_;
    bool unfinished_ = false;
};

}  // namespace

std::unique_ptr<Console> make_headless_console(int fd) {
    if (fd < 0) return std::make_unique<HeadlessConsole>(fd);
    if (isatty(fd)) return std::make_unique<Cp437TextConsole>(fd);
    return std::make_unique<LogConsole>(fd);
}

}  // namespace pc
