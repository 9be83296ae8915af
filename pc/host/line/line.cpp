#include "pc/host/line/line.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "pc/core/trace.h"
#include "pc/host/process/signals.h"

namespace pc::host {

Line::Line(std::string name, std::unique_ptr<Transport> transport, bool telnet, bool serve_telnet)
    : name_(std::move(name)),
      transport_(std::move(transport)),
      want_telnet_(telnet),
      serve_telnet_(telnet && serve_telnet) {}

Line::~Line() { close(); }

bool Line::open() {
    if (opened_ || open_failed_) return !dead_;
    if (caller_wait) transport_->set_caller_wait(caller_wait);
    if (!transport_->open(error_)) {
        open_failed_ = true;
        dead_ = true;
        PC_TRACE(Topic::lines, "%s: %s", name_.c_str(), error_.c_str());
        if (report) report(name_ + ": " + error_);
        return false;
    }
    opened_ = true;
    struct stat st {};
    int out_fd = transport_->output_fd();
    if (out_fd >= 0 && ::fstat(out_fd, &st) == 0 && S_ISSOCK(st.st_mode))
        max_gather_ = socket_flush_at_bytes;
    pending_.reserve(max_gather_);
    wire_.reserve(2 * max_gather_);
    utf8_ = charset_ == Charset::utf8;
    if (serve_telnet_ || (want_telnet_ && transport_->is_socket())) {
        bool ours = serve_telnet_ || transport_->starts_negotiation();
        telnet_ = std::make_unique<TelnetFraming>(ours, ours && charset_ == Charset::automatic);
        telnet_->start(wire_);
    }
    if (format_set_) transport_->set_format(format_);
    if (dtr_) transport_->set_dtr(true);
    transport_->set_rts(rts_);
    modem_ = transport_->modem_inputs();
    PC_TRACE(Topic::lines, "%s: open", name_.c_str());
    write_wire();
    return !dead_;
}

int Line::read_byte() {
    if (in_count_ == 0) return -1;
    uint8_t b = in_[in_head_];
    in_head_ = (in_head_ + 1) % input_bytes;
    --in_count_;
    return b;
}

void Line::push_input(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size && in_count_ < input_bytes; ++i) {
        in_[(in_head_ + in_count_) % input_bytes] = bytes[i];
        ++in_count_;
    }
}

// Caller bytes after telnet: UTF-8 back to CP437 when the caller speaks it.
void Line::push_caller_bytes(const uint8_t* bytes, size_t size) {
    if (!utf8_) {
        push_input(bytes, size);
        return;
    }
    decoded_.clear();
    decoder_.decode(bytes, size, decoded_);
    push_input(decoded_.data(), decoded_.size());
    if (size > 0) partial_since_ns_ = -1;  // the caller goes on: any wait starts anew
}

// Output waits while our CHARSET request has no answer, up to charset_wait_ns.
bool Line::charset_undecided() const {
    return telnet_ && !charset_given_up_ && telnet_->charset() == CharsetOutcome::pending;
}

void Line::follow_charset() {
    if (charset_ != Charset::automatic || !telnet_) return;
    utf8_ = telnet_->charset() == CharsetOutcome::utf8;
}

// A character cut short that stays so is a '?', so the caller's key is never held.
void Line::finish_partial(int64_t now_ns) {
    if (!decoder_.partial()) {
        partial_since_ns_ = -1;
        return;
    }
    if (partial_since_ns_ < 0) {
        partial_since_ns_ = now_ns;
        return;
    }
    if (now_ns - partial_since_ns_ < partial_wait_ns) return;
    decoded_.clear();
    decoder_.finish(decoded_);
    push_input(decoded_.data(), decoded_.size());
    partial_since_ns_ = -1;
}

void Line::write(uint8_t byte) {
    if (!opened_ || dead_) return;
    pending_.push_back(byte);
    if (pending_.size() >= gather_) flush();
}

void Line::write(const uint8_t* bytes, size_t size) {
    if (!opened_ || dead_) return;
    while (size > 0) {
        size_t n = std::min(size, gather_ - std::min(pending_.size(), gather_ - 1));
        pending_.insert(pending_.end(), bytes, bytes + n);
        bytes += n;
        size -= n;
        if (pending_.size() >= gather_) flush();
        if (dead_) return;
    }
}

size_t Line::write_some(const uint8_t* bytes, size_t size) {
    if (!opened_ || dead_) return size;  // nobody to hold them up: gone at once
    // One buffer's room a call, as a driver's transmit buffer takes: what the
    // host takes meanwhile makes room for the next call, which comes after a
    // look at the line.
    size_t n = has_room() ? std::min(size, gather_ - pending_.size()) : 0;
    pending_.insert(pending_.end(), bytes, bytes + n);
    if (pending_.size() >= gather_) flush();
    return dead_ ? size : n;
}

void Line::flush() {
    if (!opened_ || dead_) {
        pending_.clear();
        return;
    }
    // What the host refused last time goes first; then the gathered bytes.
    write_wire();
    if (!dead_ && !hold_ && !charset_undecided() && !pending_.empty() &&
        wire_.size() - wire_sent_ < gather_) {
        const std::vector<uint8_t>* out = &pending_;
        if (utf8_) {
            encoded_.clear();
            encoder_.encode(pending_.data(), pending_.size(), encoded_);
            out = &encoded_;
        }
        if (telnet_) {
            telnet_->send(out->data(), out->size(), wire_);
        } else {
            wire_.insert(wire_.end(), out->begin(), out->end());
        }
        pending_.clear();
        write_wire();
        // write_wire empties the wire once the host has taken all of it.
        gather_ = wire_.empty() ? std::min(2 * gather_, max_gather_) : flush_at_bytes;
    }
}

void Line::write_wire() {
    while (!dead_ && wire_sent_ < wire_.size()) {
        ssize_t n = transport_->write(wire_.data() + wire_sent_, wire_.size() - wire_sent_);
        if (n == io_dead) {
            lose_carrier();
            return;
        }
        if (n == io_would_block) break;
        wire_sent_ += size_t(n);
    }
    if (wire_sent_ == wire_.size()) {
        wire_.clear();
        wire_sent_ = 0;
    } else if (wire_sent_ >= gather_) {
        wire_.erase(wire_.begin(), wire_.begin() + ptrdiff_t(wire_sent_));
        wire_sent_ = 0;
    }
}

void Line::read_input() {
    uint8_t buf[1024];
    while (!dead_ && in_count_ < input_bytes) {
        size_t room = std::min(sizeof buf, input_bytes - in_count_);
        ssize_t n = transport_->read(buf, room);
        if (n == io_dead) {
            lose_carrier();
            return;
        }
        if (n == io_would_block) return;
        if (telnet_) {
            scratch_.clear();
            telnet_->receive(buf, size_t(n), scratch_, wire_);
            follow_charset();
            push_caller_bytes(scratch_.data(), scratch_.size());
            write_wire();  // answers to the peer's requests
        } else {
            push_caller_bytes(buf, size_t(n));
        }
        if (size_t(n) < room) return;
    }
}

void Line::pump(int64_t now_ns) {
    if (!opened_ || dead_) return;
    if (end_signalled()) {
        lose_carrier();
        return;
    }
    if (!read_due_ && now_ns - last_read_ns_ < read_interval_ns) return;
    read_due_ = false;
    last_read_ns_ = now_ns;
    bool undecided = charset_undecided();
    read_input();
    if (dead_) return;
    finish_partial(now_ns);
    if (undecided) {
        if (charset_since_ns_ < 0) charset_since_ns_ = now_ns;
        if (now_ns - charset_since_ns_ >= charset_wait_ns) charset_given_up_ = true;
        if (!charset_undecided()) flush();  // what waited goes now, in the caller's set
    }
    if (wire_sent_ < wire_.size()) {
        write_wire();
        if (pending_.size() >= gather_) flush();
    }
    modem_ = transport_->modem_inputs();
}

void Line::add_wait_fds(std::vector<pollfd>& fds) {
    if (!opened_ || dead_) return;
    read_due_ = true;
    in_slot_ = out_slot_ = -1;
    int in_fd = in_count_ < input_bytes ? transport_->input_fd() : -1;
    int out_fd = wire_sent_ < wire_.size() ? transport_->output_fd() : -1;
    if (in_fd >= 0 && in_fd == out_fd) {
        in_slot_ = out_slot_ = int(fds.size());
        fds.push_back(pollfd{in_fd, short(POLLIN | POLLOUT), 0});
        return;
    }
    if (in_fd >= 0) {
        in_slot_ = int(fds.size());
        fds.push_back(pollfd{in_fd, POLLIN, 0});
    }
    if (out_fd >= 0) {
        out_slot_ = int(fds.size());
        fds.push_back(pollfd{out_fd, POLLOUT, 0});
    }
}

void Line::after_wait(const std::vector<pollfd>& fds, int64_t now_ns) {
    int in = in_slot_, out = out_slot_;
    in_slot_ = out_slot_ = -1;
    if (in < 0 || size_t(in) >= fds.size() || (out >= 0 && size_t(out) >= fds.size())) return;
    short in_events = fds[size_t(in)].revents;
    short out_events = out >= 0 ? fds[size_t(out)].revents : 0;
    if (in_events & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) return;  // the next pump reads
    // Nothing came and nothing hung up: the wait was the look at this line.
    read_due_ = false;
    last_read_ns_ = now_ns;
    if ((in_events | out_events) & POLLOUT) {
        // Room came in a wait: what waits goes now, the gathered rest too
        // (the program is waiting), without a look at the input.
        flush();
    }
}

void Line::lose_carrier() {
    if (dead_) return;
    dead_ = true;
    pending_.clear();
    wire_.clear();
    wire_sent_ = 0;
    PC_TRACE(Topic::lines, "%s: carrier lost", name_.c_str());
}

void Line::set_format(const LineFormat& f) {
    if (format_set_ && f == format_) return;
    format_ = f;
    format_set_ = true;
    if (opened_ && !dead_) transport_->set_format(f);
}

void Line::set_dtr(bool on) {
    if (on == dtr_) return;
    dtr_ = on;
    if (!opened_ || dead_) return;
    if (!on) flush();
    transport_->set_dtr(on);
    modem_ = transport_->modem_inputs();
}

void Line::set_rts(bool on) {
    if (on == rts_) return;
    rts_ = on;
    if (opened_ && !dead_) transport_->set_rts(on);
}

void Line::close() {
    if (!opened_) return;
    if (!dead_) {
        hold_ = false;
        charset_given_up_ = true;
        flush();
        // What the host has not taken yet still goes, for at most a few seconds.
        int fd = transport_->output_fd();
        for (int i = 0;
             i < 50 && fd >= 0 && !dead_ && (wire_sent_ < wire_.size() || !pending_.empty()); ++i) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            flush();
        }
    }
    transport_->close();
    opened_ = false;
    dead_ = true;
    open_failed_ = true;  // never reopened
}

std::vector<int> Line::fds() const { return transport_->fds(); }

}  // namespace pc::host
