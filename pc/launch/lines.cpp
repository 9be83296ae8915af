#include "pc/launch/lines.h"

#include <poll.h>

#include "pc/core/pc.h"
#include "pc/host/line/transports.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/devices/serial_hardware.h"

namespace pc {

namespace {

constexpr uint16_t key_f9 = 0x4300;
// At the end, what the host has not taken yet still goes, for this long at most.
constexpr int64_t drain_ns = 5'000'000'000;

// One descriptor watched through a wait.
struct FdReady final : HostPart {
    FdReady(int fd, short events) : fd(fd), events(events) {}
    void watch(Watch& w) override { slot = w.add(fd, events); }
    void woke(const Watch& w, int64_t) override {
        if (w.revents(slot) & (events | POLLERR | POLLHUP | POLLNVAL)) ready = true;
    }
    int fd;
    short events;
    int slot = -1;
    bool ready = false;
};

// A stream the BBS or a service manager handed over as it is: with
// --telnet=server the line frames it and opens the negotiation itself.
// " - connect with: telnet HOST PORT" for a listener's "HOST:PORT".
std::string telnet_hint(const std::string& where) {
    size_t colon = where.rfind(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string host = where.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return " - connect with: telnet " + host + " " + where.substr(colon + 1);
}

bool served(const Config& c, const std::string& line) {
    return c.telnet_server && (line == "stdio" || line.rfind("fd:", 0) == 0);
}

}  // namespace

Lines::~Lines() {
    for (auto& l : lines_)
        if (l) m_.stop_serving(*l);
}

void Lines::attach(int index, std::unique_ptr<host::Line> line) {
    if (index < 0 || index > fossil_index) return;
    host::Line* lp = line.get();
    // The sysop learns on the console why a caller's line cannot be opened,
    // and the program ends there: status 1, or 0 when no caller came to a listener.
    lp->report = [this, lp](const std::string& why) {
        const std::string& program = m_.config.program_name;
        std::string text = (program.empty() ? "" : program + ": ") + why + "\r\n";
        m_.console().write(text.data(), text.size());
        pc::exit(lp->no_caller() ? 0 : 1);
    };
    lp->set_host_wait(this);
    if (lines_[size_t(index)]) m_.stop_serving(*lines_[size_t(index)]);
    lines_[size_t(index)] = std::move(line);
    m_.serve(*lp);
    if (index == fossil_index) {
        devices::attach_fossil_peer(m_, lp);
    } else {
        devices::attach_com_peer(m_, index, lp);
    }
}

host::Line* Lines::line(int index) const {
    return index >= 0 && index <= fossil_index ? lines_[size_t(index)].get() : nullptr;
}

std::vector<int> Lines::fds() const {
    std::vector<int> all;
    for (const auto& l : lines_)
        if (l)
            for (int fd : l->fds()) all.push_back(fd);
    return all;
}

void Lines::lose_carrier() {
    for (auto& l : lines_)
        if (l) l->lose_carrier();
}

bool Lines::carrier_lost() const {
    for (const auto& l : lines_)
        if (l && l->is_open() && l->dead()) return true;
    return false;
}

bool Lines::handed_over() const {
    for (const auto& l : lines_)
        if (l && !l->handed_over()) return false;
    return true;
}

void Lines::close() {
    auto drained = [this] {
        for (const auto& l : lines_)
            if (l && !l->drained()) return false;
        return true;
    };
    m_.wait_until(drained, m_.clock.monotonic_ns() + drain_ns);
    for (auto& l : lines_)
        if (l) l->close();
}

// A listener's wait for its caller: the console stays drawn and its keys are
// read (and not kept for the caller); an end signal, F9 or the bound ends it.
bool Lines::wait_for_caller(int fd, int bound_s, const std::string& where) {
    std::string text = "Waiting for a caller on " + where + telnet_hint(where) + "\r\n";
    m_.console().write(text.data(), text.size());
    FdReady caller(fd, POLLIN);
    m_.serve(caller);
    m_.set_waiting_for_caller(true);
    bool sysop_ended = false;
    KeyQueue& k = key_queue(m_);
    int64_t deadline =
        bound_s > 0 ? m_.clock.monotonic_ns() + int64_t{bound_s} * 1'000'000'000 : -1;
    m_.wait_until(
        [&] {
            while (!k.empty())
                if (k.pop() == key_f9) sysop_ended = true;
            return caller.ready || sysop_ended || m_.end_pending();
        },
        deadline);
    m_.set_waiting_for_caller(false);
    m_.stop_serving(caller);
    return caller.ready && !sysop_ended && !m_.end_pending();
}

bool Lines::wait_for(int fd, short events, int timeout_ms) {
    FdReady ready(fd, events);
    m_.serve(ready);
    m_.wait_until([&] { return ready.ready || m_.end_pending(); },
                  m_.clock.monotonic_ns() + int64_t{timeout_ms} * 1'000'000);
    m_.stop_serving(ready);
    return ready.ready && !m_.end_pending();
}

Lines& lines(Machine& m) {
    if (Lines* l = m.find<Lines>()) return *l;
    return m.fit(std::make_unique<Lines>(m));
}

void attach_com_line(Machine& m, int index, std::unique_ptr<host::Line> line) {
    if (index >= 0 && index < Lines::fossil_index) lines(m).attach(index, std::move(line));
}

void attach_fossil_line(Machine& m, std::unique_ptr<host::Line> line) {
    lines(m).attach(Lines::fossil_index, std::move(line));
}

// The caller lines a machine's options name: COM1-COM4 behind the UARTs and
// the FOSSIL's. Nothing is opened here that the program has not asked for,
// except what already exists (inherited descriptors) or must wait for a
// caller (a listener is bound now).
bool attach_lines(Machine& m, std::string& error) {
    for (int i = 0; i < 4; ++i) {
        std::string why;
        const std::string& line_text = m.config.com[size_t(i)].line;
        auto t = host::make_transport(line_text, why, m.config.byte_stream_chosen);
        std::string name = "COM" + std::to_string(i + 1);
        if (!t) {
            error = name + ": " + why;
            return false;
        }
        auto line = std::make_unique<host::Line>(name, std::move(t), m.config.telnet,
                                                 served(m.config, line_text));
        line->set_charset(m.config.charset);
        attach_com_line(m, i, std::move(line));
    }
    if (m.config.fossil) {
        std::string why;
        auto t = host::make_transport(*m.config.fossil, why, m.config.byte_stream_chosen);
        if (!t) {
            error = "FOSSIL: " + why;
            return false;
        }
        auto line = std::make_unique<host::Line>("FOSSIL", std::move(t), m.config.telnet,
                                                 served(m.config, *m.config.fossil));
        line->set_charset(m.config.charset);
        attach_fossil_line(m, std::move(line));
    }
    return true;
}

}  // namespace pc
