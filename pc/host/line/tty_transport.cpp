// A tty or pty path, or such a line handed over open: raw 8-bit termios with
// the UART's rate and framing, no HUPCL (closing never hangs up the BBS's
// line), modem wires by TIOCMGET.
// A pty has no wires: carrier while the other side is open, CTS on, and
// dropping DTR closes our side, which is a pty's hang-up.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pc/host/line/transports.h"

namespace pc::host {

namespace {

struct SpeedEntry {
    int32_t rate_bps;
    speed_t speed;
};
constexpr SpeedEntry speeds[] = {
    {50, B50},       {75, B75},         {110, B110},   {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

// The standard speed nearest to a divisor's rate.
speed_t nearest_speed(int32_t rate) {
    speed_t best = B2400;
    // Negative means nothing compared yet, so the first entry is always taken.
    int64_t best_diff = -1;
    for (const auto& e : speeds) {
        int64_t d = e.rate_bps > rate ? int64_t{e.rate_bps} - rate : int64_t{rate} - e.rate_bps;
        if (best_diff < 0 || d < best_diff) {
            best_diff = d;
            best = e.speed;
        }
    }
    return best;
}

// Takes the line over in open and gives it back in close, with settings saved in between. fd_ is
// -1 outside that span, and the I/O methods then report a dead line or do nothing. has_wires_,
// found once in open, decides whether DTR and carrier are real signals or are stood in for by
// closing and polling.
class TtyTransport final : public Transport {
public:
    explicit TtyTransport(std::string path) : path_(std::move(path)) {}
    // A line handed over open: its descriptor, named in messages by number.
    explicit TtyTransport(int handed_fd)
        : path_("descriptor " + std::to_string(handed_fd)), handed_fd_(handed_fd) {}

    bool open(std::string& error) override {
        if (handed_fd_ >= 0) {
            // The open file is shared with whoever handed it over: its flags
            // are given back at the end.
            saved_flags_ = fcntl(handed_fd_, F_GETFL);
            if (saved_flags_ < 0) {
                error = path_ + " is not open";
                return false;
            }
            fd_ = handed_fd_;
            fcntl(fd_, F_SETFL, saved_flags_ | O_NONBLOCK);
        } else {
            // O_NONBLOCK keeps the open from waiting for carrier on a serial line; O_NOCTTY keeps
            // the line from becoming the program's controlling terminal.
            fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        }
        if (fd_ < 0) {
            error = "cannot open " + path_ + ": " + std::strerror(errno);
            return false;
        }
        // saved_ is filled here, before any change, and is what close puts back.
        if (!isatty(fd_) || tcgetattr(fd_, &saved_) != 0) {
            error = path_ + " is not a terminal device";
            close_fd();
            return false;
        }
        int bits = 0;
        // A device without modem lines, such as a pty, fails this request.
        has_wires_ = ioctl(fd_, TIOCMGET, &bits) == 0;
        termios t = saved_;
        cfmakeraw(&t);
        // CLOCAL makes the driver ignore carrier, so a dropped call is seen through modem_inputs
        // and bytes can still pass; CREAD turns the receiver on.
        t.c_cflag |= CREAD | CLOCAL;
        t.c_cflag &= ~tcflag_t(HUPCL);
        // With a minimum of 1, an idle non-blocking read fails with EAGAIN. With 0 it could return
        // 0, which read takes for a hang-up.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd_, TCSANOW, &t);
        return true;
    }

    ssize_t read(uint8_t* buf, size_t size) override {
        if (fd_ < 0) return io_dead;
        ssize_t n = ::read(fd_, buf, size);
        if (n > 0) return n;
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return io_would_block;
        return io_dead;  // EOF or EIO: the other side hung up
    }

    ssize_t write(const uint8_t* buf, size_t size) override {
        if (fd_ < 0) return io_dead;
        ssize_t n = ::write(fd_, buf, size);
        // A short count is passed on as it is; the caller still holds the rest.
        if (n >= 0) return n;
        if (errno == EAGAIN || errno == EINTR) return io_would_block;
        return io_dead;
    }

    int input_fd() const override { return fd_; }
    int output_fd() const override { return fd_; }

    void set_format(const LineFormat& f) override {
        if (fd_ < 0) return;
        // Starts from the settings in force, so the raw mode set by open survives a change of
        // format.
        termios t{};
        if (tcgetattr(fd_, &t) != 0) return;
        speed_t s = nearest_speed(f.rate_bps);
        cfsetispeed(&t, s);
        cfsetospeed(&t, s);
        // All size, stop and parity bits are cleared first, since the steps below only add bits.
        t.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
        static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        // 7 data bits pick sizes[2], CS7; a count outside 5 to 8 falls back to CS8.
        t.c_cflag |= sizes[(f.data_bits < 5 || f.data_bits > 8) ? 3 : f.data_bits - 5];
        if (f.stop_bits == 2) t.c_cflag |= CSTOPB;
        switch (f.parity) {
            case 'E': t.c_cflag |= PARENB; break;
            case 'O': t.c_cflag |= PARENB | PARODD; break;
            // CMSPAR makes the parity bit constant: 1 together with PARODD (mark), 0 without it
            // (space).
            case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
            case 'S': t.c_cflag |= PARENB | CMSPAR; break;
            default: break;
        }
        t.c_cflag &= ~tcflag_t(HUPCL);
        tcsetattr(fd_, TCSANOW, &t);
    }

    void set_dtr(bool on) override {
        if (fd_ < 0) return;
        if (!has_wires_) {
            // This is the full close, so later reads and writes return io_dead, and raising DTR
            // again does not reopen the line.
            if (!on) close();
            return;
        }
        int bit = TIOCM_DTR;
        // These requests set or clear only the bits given, so RTS is untouched.
        ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
    }

    void set_rts(bool on) override {
        if (fd_ < 0 || !has_wires_) return;
        int bit = TIOCM_RTS;
        ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
    }

    bool has_modem_wires() const override { return has_wires_; }

    ModemInputs modem_inputs() override {
        if (fd_ < 0) return {};
        if (!has_wires_) {
            // A pty whose other side is gone reports a hang-up.
            pollfd p{fd_, POLLIN, 0};
            // A timeout of 0 makes this a glance, not a wait. POLLHUP and POLLERR are reported
            // without being asked for.
            bool hup = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
            return ModemInputs{!hup, true, !hup, false};
        }
        int bits = 0;
        if (ioctl(fd_, TIOCMGET, &bits) != 0) return {};
        return ModemInputs{(bits & TIOCM_CD) != 0, (bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0,
                           (bits & TIOCM_RI) != 0};
    }

    size_t unsent_bytes() const override {
        int queued = 0;
        // A queue that can't be read counts as empty, so a caller waiting for it to drain isn't
        // held up by it.
        if (fd_ < 0 || ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
        return size_t(queued);
    }

    std::vector<int> fds() const override {
        if (fd_ >= 0) return {fd_};
        // Before open, a handed-over descriptor already exists and is reported; a path has none
        // yet.
        if (handed_fd_ >= 0) return {handed_fd_};
        return {};
    }

    void close() override {
        // A second close does nothing, so a hang-up through set_dtr may be followed by the normal
        // close.
        if (fd_ < 0) return;
        termios t = saved_;
        // Cleared even if the saved settings had it, or the last close would drop DTR and hang up.
        t.c_cflag &= ~tcflag_t(HUPCL);
        tcsetattr(fd_, TCSANOW, &t);
        close_fd();
    }

private:
    void close_fd() {
        // Must come before the close, while the descriptor still reaches the shared open file.
        if (handed_fd_ >= 0 && saved_flags_ >= 0) fcntl(fd_, F_SETFL, saved_flags_);
        ::close(fd_);
        fd_ = -1;
        // Forgotten too, so fds stops reporting a number the system may reuse.
        handed_fd_ = -1;
    }

    std::string path_;
    // -1 for a line opened by path; this is what tells the two kinds apart.
    int handed_fd_ = -1;
    int saved_flags_ = -1;
    int fd_ = -1;
    bool has_wires_ = false;
    termios saved_{};
};

}  // namespace

std::unique_ptr<Transport> make_tty_transport(const std::string& path) {
    return std::make_unique<TtyTransport>(path);
}
std::unique_ptr<Transport> make_tty_fd_transport(int fd) {
    return std::make_unique<TtyTransport>(fd);
}

}  // namespace pc::host
