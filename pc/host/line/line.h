#pragma once
// A caller's line, the peer behind a UART model or the FOSSIL: opened when the
// program first uses the port, input read ahead into a fixed ring, caller-bound
// bytes gathered and handed to the host at about 4 KB (up to 64 KB on a socket
// that keeps up) and before every wait, the caller's character set, telnet
// framing on sockets, and the carrier.
#include <poll.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/core/config.h"
#include "pc/host/line/charset.h"
#include "pc/host/line/telnet.h"
#include "pc/host/line/transport.h"
#include "pc/models/devices/serial_peer.h"

namespace pc::host {

class Line final : public devices::SerialPeer {
public:
    // What a tty or pipe is handed at once: it also bounds what waits in the
    // program when the caller pauses, falls behind or hangs up.
    static constexpr size_t flush_at_bytes = 4096;
    // A socket that takes every hand-over whole is handed twice as much each
    // time, up to this (each send costs a pass through the host's network
    // stack); one it refuses any part of is back at flush_at_bytes, so a slow
    // caller paces the program as before.
    static constexpr size_t socket_flush_at_bytes = 65536;
    static constexpr size_t input_bytes = 4096;
    static constexpr int64_t read_interval_ns = 1'000'000;  // input look while busy
    // How long output waits for the caller's answer to our CHARSET request.
    static constexpr int64_t charset_wait_ns = 2'000'000'000;
    // How long a UTF-8 character cut short may wait for its rest.
    static constexpr int64_t partial_wait_ns = 500'000'000;

    // `name` is for messages ("COM1", "FOSSIL"); `telnet` frames socket lines;
    // `serve_telnet` frames any line and opens the server's negotiation on it
    // (a stream handed over where nobody else negotiates).
    Line(std::string name, std::unique_ptr<Transport> transport, bool telnet,
         bool serve_telnet = false);
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // The caller's character set, chosen before the line opens.
    void set_charset(Charset charset) { charset_ = charset; }
    // Whether the caller's side speaks UTF-8 now.
    bool utf8() const { return utf8_; }

    // Opens the host side the first time; false when the line is dead.
    bool open() override;
    // Told why, when the host side cannot be opened (the sysop's console).
    std::function<void(const std::string&)> report;
    // Set, a listener waits for its caller through it (see CallerWait).
    CallerWait caller_wait;
    // The last open failed because no caller came to a listener.
    bool no_caller() const { return transport_->no_caller(); }
    bool is_open() const override { return opened_; }
    bool dead() const { return dead_; }
    const std::string& error() const { return error_; }

    // --- caller to program ---
    size_t input_size() const override { return in_count_; }
    int read_byte() override;  // -1 when nothing is waiting

    // --- program to caller ---
    // Room for another byte: false while the host refuses output and the
    // gathered bytes have reached the hand-over size, or while a socket line
    // is behind.
    bool has_room() const override {
        return dead_ || !opened_ || (pending_.size() < gather_ && !behind());
    }
    void write(uint8_t byte) override;
    void write(const uint8_t* bytes, size_t size) override;
    size_t write_some(const uint8_t* bytes, size_t size) override;
    // Hands everything gathered to the host, as far as it takes it now.
    void flush() override;
    // Output held (a FOSSIL's XOFF): gathered bytes stay until released.
    void set_hold(bool hold) override { hold_ = hold; }
    bool held() const override { return hold_; }

    // --- modem wires ---
    bool carrier() const override { return opened_ && !dead_ && modem_.dcd; }
    bool cts() const override { return opened_ && !dead_ && modem_.cts; }
    ModemInputs modem() const override { return dead_ ? ModemInputs{} : modem_; }
    void set_format(const LineFormat& f) override;
    void set_dtr(bool on) override;
    void set_rts(bool on) override;

    // --- the machine's hooks ---
    // Moves host input in, retries refused output, rereads the modem wires;
    // while busy at most once per read_interval_ns unless a wait came between.
    void pump(int64_t now_ns) override;
    void add_wait_fds(std::vector<pollfd>& fds);
    // What the wait found on this line's descriptors: a wait that found
    // nothing was this line's look, and the next pump need not read again
    // within read_interval_ns.
    void after_wait(const std::vector<pollfd>& fds, int64_t now_ns);
    // The carrier is gone (hang-up signal, peer closed).
    void lose_carrier();
    // Drains and closes the host side.
    void close();
    std::vector<int> fds() const;

private:
    void read_input();
    void write_wire();
    void push_input(const uint8_t* bytes, size_t size);
    void push_caller_bytes(const uint8_t* bytes, size_t size);
    bool charset_undecided() const;
    // A socket line whose host refused part of a large hand-over holds no
    // more than a tty line would until it has caught up.
    bool behind() const {
        return max_gather_ > flush_at_bytes && wire_.size() - wire_sent_ > flush_at_bytes;
    }
    void follow_charset();
    void finish_partial(int64_t now_ns);

    std::string name_;
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<TelnetFraming> telnet_;
    bool want_telnet_ = false;
    bool serve_telnet_ = false;
    bool opened_ = false;
    bool open_failed_ = false;
    bool dead_ = false;
    bool hold_ = false;
    bool read_due_ = true;
    size_t gather_ = flush_at_bytes;      // the next hand-over's size
    size_t max_gather_ = flush_at_bytes;  // the host side's largest
    int64_t last_read_ns_ = 0;
    int in_slot_ = -1, out_slot_ = -1;  // this line's entries in the last wait's list
    std::string error_;
    ModemInputs modem_{};
    LineFormat format_{};
    bool format_set_ = false;
    bool dtr_ = false;
    bool rts_ = false;

    std::array<uint8_t, input_bytes> in_{};
    size_t in_head_ = 0;  // next byte to read
    size_t in_count_ = 0;

    std::vector<uint8_t> pending_;  // program bytes not yet framed
    std::vector<uint8_t> wire_;     // framed bytes the host has not taken
    size_t wire_sent_ = 0;
    std::vector<uint8_t> scratch_;

    Charset charset_ = Charset::cp437;
    bool utf8_ = false;
    bool charset_given_up_ = false;  // no answer in time: CP437
    int64_t charset_since_ns_ = -1;  // first look after the open
    int64_t partial_since_ns_ = -1;  // an unfinished UTF-8 character seen first
    Utf8Encoder encoder_;
    Utf8Decoder decoder_;
    std::vector<uint8_t> encoded_;
    std::vector<uint8_t> decoded_;
};

}  // namespace pc::host
