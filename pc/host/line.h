#pragma once
// A caller's line as the UART model and the FOSSIL see it: opened when the
// door first uses the port, input read ahead into a fixed ring, caller-bound
// bytes gathered and handed to the host at about 4 KB and before every wait,
// telnet framing on sockets, and the carrier.
#include <poll.h>

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/host/telnet.h"
#include "pc/host/transport.h"

namespace pc::host {

class Line {
public:
    static constexpr size_t flush_at_bytes = 4096;
    static constexpr size_t input_bytes = 4096;
    static constexpr int64_t read_interval_ns = 1'000'000;  // input look while busy

    // `name` is for messages ("COM1", "FOSSIL"); `telnet` frames socket lines.
    Line(std::string name, std::unique_ptr<Transport> transport, bool telnet);
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // Opens the host side the first time; false when the line is dead.
    bool open();
    // Told why, when the host side cannot be opened (the sysop's console).
    std::function<void(const std::string&)> report;
    // Set, a listener waits for its caller through it (see CallerWait).
    CallerWait caller_wait;
    // The last open failed because no caller came to a listener.
    bool no_caller() const { return transport_->no_caller(); }
    bool is_open() const { return opened_; }
    bool dead() const { return dead_; }
    const std::string& error() const { return error_; }

    // --- caller to door ---
    size_t input_size() const { return in_count_; }
    int read_byte();  // -1 when nothing is waiting

    // --- door to caller ---
    // Room for another byte: false while the host refuses output and the
    // gathered bytes have reached the flush size.
    bool has_room() const { return dead_ || !opened_ || pending_.size() < flush_at_bytes; }
    void write(uint8_t byte);
    void write(const uint8_t* bytes, size_t size);
    // Hands everything gathered to the host, as far as it takes it now.
    void flush();
    // Output held (a FOSSIL's XOFF): gathered bytes stay until released.
    void set_hold(bool hold) { hold_ = hold; }
    bool held() const { return hold_; }

    // --- modem wires ---
    bool carrier() const { return opened_ && !dead_ && modem_.dcd; }
    bool cts() const { return opened_ && !dead_ && modem_.cts; }
    ModemInputs modem() const { return dead_ ? ModemInputs{} : modem_; }
    void set_format(const LineFormat& f);
    void set_dtr(bool on);
    void set_rts(bool on);

    // --- the machine's hooks ---
    // Moves host input in, retries refused output, rereads the modem wires;
    // while busy at most once per read_interval_ns unless a wait came between.
    void pump(int64_t now_ns);
    void add_wait_fds(std::vector<pollfd>& fds);
    // The carrier is gone (hang-up signal, peer closed).
    void lose_carrier();
    // Drains and closes the host side.
    void close();
    std::vector<int> fds() const;

private:
    void read_input();
    void write_wire();
    void push_input(const uint8_t* bytes, size_t size);

    std::string name_;
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<TelnetFraming> telnet_;
    bool want_telnet_ = false;
    bool opened_ = false;
    bool open_failed_ = false;
    bool dead_ = false;
    bool hold_ = false;
    bool read_due_ = true;
    int64_t last_read_ns_ = 0;
    std::string error_;
    ModemInputs modem_{};
    LineFormat format_{};
    bool format_set_ = false;
    bool dtr_ = false;
    bool rts_ = false;

    std::array<uint8_t, input_bytes> in_{};
    size_t in_head_ = 0;  // next byte to read
    size_t in_count_ = 0;

    std::vector<uint8_t> pending_;  // door bytes not yet framed
    std::vector<uint8_t> wire_;     // framed bytes the host has not taken
    size_t wire_sent_ = 0;
    std::vector<uint8_t> scratch_;
};

// Set by SIGHUP or SIGTERM; every line then loses its carrier.
bool hangup_signalled();
// SIGHUP and SIGTERM become carrier loss from the first line opened on.
void catch_hangup_signals();
// Gives the two signals back to whoever had them before (at the end).
void release_hangup_signals();

}  // namespace pc::host
