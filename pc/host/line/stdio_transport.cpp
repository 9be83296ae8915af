// The process's stdin/stdout pair, for BBSes that run DOS programs on
// stdio. Plain bytes (the BBS does any telnet); a terminal on stdin is put
// in raw mode; flags and modes are given back at close.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "pc/host/line/transports.h"

namespace pc::host {

namespace {

class StdioTransport final : public Transport {
public:
    bool open(std::string&) override {
        in_flags_ = fcntl(STDIN_FILENO, F_GETFL);
        out_flags_ = fcntl(STDOUT_FILENO, F_GETFL);
        if (in_flags_ >= 0) fcntl(STDIN_FILENO, F_SETFL, in_flags_ | O_NONBLOCK);
        if (out_flags_ >= 0) fcntl(STDOUT_FILENO, F_SETFL, out_flags_ | O_NONBLOCK);
        // A terminal whose foreground is another job is left as it is: its
        // reads fail, which ends the call, rather than upset that job.
        if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp() &&
            tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios t = saved_;
            cfmakeraw(&t);
            tcsetattr(STDIN_FILENO, TCSANOW, &t);
            raw_ = true;
        }
        open_ = true;
        return true;
    }

    ssize_t read(uint8_t* buf, size_t size) override {
        if (!open_) return io_dead;
        ssize_t n = ::read(STDIN_FILENO, buf, size);
        if (n > 0) return n;
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return io_would_block;
        return io_dead;
    }

    ssize_t write(const uint8_t* buf, size_t size) override {
        if (!open_) return io_dead;
        ssize_t n = ::write(STDOUT_FILENO, buf, size);
        if (n >= 0) return n;
        if (errno == EAGAIN || errno == EINTR) return io_would_block;
        return io_dead;
    }

    int input_fd() const override { return open_ ? STDIN_FILENO : -1; }
    int output_fd() const override { return open_ ? STDOUT_FILENO : -1; }
    std::vector<int> fds() const override { return {STDIN_FILENO, STDOUT_FILENO}; }
    void set_dtr(bool) override {}
    ModemInputs modem_inputs() override {
        return open_ ? ModemInputs{true, true, true, false} : ModemInputs{};
    }

    void close() override {
        if (!open_) return;
        open_ = false;
        if (raw_) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
        if (in_flags_ >= 0) fcntl(STDIN_FILENO, F_SETFL, in_flags_);
        if (out_flags_ >= 0) fcntl(STDOUT_FILENO, F_SETFL, out_flags_);
    }

private:
    bool open_ = false;
    bool raw_ = false;
    int in_flags_ = -1;
    int out_flags_ = -1;
    termios saved_{};
};

}  // namespace

std::unique_ptr<Transport> make_stdio_transport() { return std::make_unique<StdioTransport>(); }

}  // namespace pc::host
