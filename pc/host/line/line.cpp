#include "pc/host/line/line.h"

#include <sys/stat.h>

#include <algorithm>

#include "pc/core/trace.h"

namespace pc::host {

Line::Line(std::string name, std::unique_ptr<Transport> transport, bool telnet, bool serve_telnet)
    : name_(std::move(name)),
      transport_(std::move(transport)),
      want_telnet_(telnet),
      serve_telnet_(telnet && serve_telnet) {}

Line::~Line() { close(); }

// The caller's character set on top, telnet framing at the bottom (next to
// the socket), then any stage added, next to the transport.
void Line::build_stages() {
    TelnetFraming* telnet = nullptr;
    std::unique_ptr<TelnetFraming> framing;
    if (serve_telnet_ || (want_telnet_ && transport_->is_socket())) {
        bool ours = serve_telnet_ || transport_->starts_negotiation();
        framing = std::make_unique<TelnetFraming>(ours, ours && charset_ == Charset::automatic);
        telnet = framing.get();
    }
    bool negotiates = telnet && telnet->charset() != CharsetOutcome::not_negotiated;
    if (charset_ == Charset::utf8 || negotiates) {
        auto stage = std::make_unique<CharsetStage>(charset_, negotiates ? telnet : nullptr);
        charset_stage_ = stage.get();
        stages_.add(std::move(stage));
    }
    if (framing) stages_.add(std::move(framing));
    for (auto& extra : extra_) stages_.add(std::move(extra));
    extra_.clear();
}

bool Line::open() {
    if (opened_ || open_failed_) return !dead_;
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
    hand_over_.set_socket(out_fd >= 0 && ::fstat(out_fd, &st) == 0 && S_ISSOCK(st.st_mode));
    pending_.reserve(hand_over_.largest());
    build_stages();
    Bytes opening;
    stages_.open(opening);
    wire_.append(opening.data(), opening.size());
    if (format_set_) transport_->set_format(format_);
    if (dtr_) transport_->set_dtr(true);
    transport_->set_rts(rts_);
    modem_ = transport_->modem_inputs();
    PC_TRACE(Topic::lines, "%s: open", name_.c_str());
    if (opened) opened();
    write_wire();
    return !dead_;
}

int Line::read_byte() { return input_.empty() ? -1 : input_.pop(); }

void Line::push_input(const Bytes& bytes) { input_.push(bytes.data(), bytes.size()); }

void Line::write(uint8_t byte) {
    if (!opened_ || dead_) return;
    pending_.push_back(byte);
    if (pending_.size() >= hand_over_.size()) flush();
}

void Line::write(const uint8_t* bytes, size_t size) {
    if (!opened_ || dead_) return;
    if (pending_.size() + size < hand_over_.size()) {
        pending_.append(bytes, size);  // a FIFO load, most of the time
        return;
    }
    while (size > 0) {
        size_t gather = hand_over_.size();
        size_t n = std::min(size, gather - std::min(pending_.size(), gather - 1));
        pending_.append(bytes, n);
        bytes += n;
        size -= n;
        if (pending_.size() >= hand_over_.size()) flush();
        if (dead_) return;
    }
}

size_t Line::write_some(const uint8_t* bytes, size_t size) {
    if (!opened_ || dead_) return size;  // nobody to hold them up: gone at once
    // One buffer's room a call, as a driver's transmit buffer takes: what the
    // host takes meanwhile makes room for the next call, which comes after a
    // look at the line.
    size_t n = has_room() ? std::min(size, hand_over_.size() - pending_.size()) : 0;
    pending_.append(bytes, n);
    if (pending_.size() >= hand_over_.size()) flush();
    return dead_ ? size : n;
}

void Line::flush() {
    if (!opened_ || dead_) {
        pending_.clear();
        return;
    }
    bool had_room = has_room();
    // What the host refused last time goes first; then the gathered bytes.
    write_wire();
    if (!dead_ && !hold_ && !stages_.holds_output() && !pending_.empty() &&
        wire_.waiting() < hand_over_.size()) {
        if (stages_.empty()) {
            write_wire(pending_.data(), pending_.size());  // nothing to pass through
        } else {
            down_scratch_.clear();
            stages_.down(pending_.data(), pending_.size(), down_scratch_);
            write_wire(down_scratch_.data(), down_scratch_.size());
        }
        pending_.clear();
        hand_over_.handed(wire_.empty());
    }
    if (!had_room && has_room()) room_came_ = true;
}

void Line::write_wire(const uint8_t* more, size_t more_size) {
    if (dead_ || (wire_.empty() && more_size == 0)) return;
    if (transport_->has_modem_wires()) {
        // The carrier as it is now: a modem that has dropped it is back in
        // command mode, and what was gathered for the caller is not for it.
        modem_ = transport_->modem_inputs();
        if (!modem_.dcd) {
            wire_.clear();
            pending_.clear();
            return;
        }
    }
    auto send = [this](const uint8_t* data, size_t size) { return transport_->write(data, size); };
    bool alive = wire_.send_with(send);
    if (alive && more_size > 0 && wire_.empty()) {
        // Nothing waits: straight to the host, and only what it refuses is kept.
        while (more_size > 0) {
            ssize_t n = send(more, more_size);
            if (n == SendBuffer::gone) alive = false;
            if (n <= 0) break;
            more += n;
            more_size -= size_t(n);
        }
    }
    if (!alive) {
        lose_carrier();
        return;
    }
    wire_.append(more, more_size);
}

void Line::read_input() {
    uint8_t buf[1024];
    while (!dead_ && can_read()) {
        size_t room = std::min(sizeof buf, input_.room());
        ssize_t n = transport_->read(buf, room);
        if (n == io_dead) {
            lose_carrier();
            return;
        }
        if (n == io_would_block) return;
        up_scratch_.clear();
        if (stages_.empty()) {
            up_scratch_.assign(buf, buf + n);
        } else {
            Bytes answers;
            stages_.up(buf, size_t(n), up_scratch_, answers);
            wire_.append(answers.data(), answers.size());
            if (!answers.empty()) write_wire();  // answers to the peer's requests
        }
        push_input(up_scratch_);
        if (size_t(n) < room) return;
    }
}

void Line::pump(int64_t now_ns, bool) {
    if (!opened_ || dead_) return;
    bool held = stages_.holds_output();
    bool due = read_due_ || now_ns - last_read_ns_ >= read_interval_ns;
    if (due) {
        read_due_ = false;
        last_read_ns_ = now_ns;
        read_input();
        if (dead_) return;
    }
    // The stages' timers run at every pump, due or not: a wait that found
    // the line quiet must not keep a character cut short, or the output held
    // for a charset answer, past its time.
    if (!stages_.empty()) {
        up_scratch_.clear();
        Bytes answers;
        stages_.tick(now_ns, up_scratch_, answers);
        push_input(up_scratch_);
        wire_.append(answers.data(), answers.size());
        if (held && !stages_.holds_output()) flush();  // what waited goes now, in the caller's set
    }
    if (!due) return;
    if (!wire_.empty()) {
        write_wire();
        if (pending_.size() >= hand_over_.size()) flush();
    }
    modem_ = transport_->modem_inputs();
}

void Line::watch(Watch& w) {
    if (!opened_ || dead_) return;
    read_due_ = true;
    in_slot_ = out_slot_ = -1;
    w.wake_by(stages_.due_ns());
    // The flush before this wait made the room the program may be waiting
    // for: nothing would wake the wait for it.
    if (room_came_) w.wake_by(0);
    room_came_ = false;
    int in_fd = can_read() ? transport_->input_fd() : -1;
    int out_fd = !wire_.empty() ? transport_->output_fd() : -1;
    if (in_fd >= 0 && in_fd == out_fd) {
        in_slot_ = out_slot_ = w.add(in_fd, short(POLLIN | POLLOUT));
        return;
    }
    if (in_fd >= 0) in_slot_ = w.add(in_fd, POLLIN);
    if (out_fd >= 0) out_slot_ = w.add(out_fd, POLLOUT);
}

void Line::woke(const Watch& w, int64_t now_ns) {
    int in = in_slot_, out = out_slot_;
    in_slot_ = out_slot_ = -1;
    if (in < 0) return;
    short in_events = w.revents(in);
    short out_events = out >= 0 ? w.revents(out) : 0;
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
        if (charset_stage_) charset_stage_->give_up();
        flush();
    }
    transport_->close();
    opened_ = false;
    dead_ = true;
    open_failed_ = true;  // never reopened
}

std::vector<int> Line::fds() const { return transport_->fds(); }

}  // namespace pc::host
