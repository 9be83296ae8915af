#pragma once
// A caller's line: the peer behind a UART model or the FOSSIL, and a host part
// the machine's loop serves. Opened when the program first uses the port; a
// pipeline of stages between the program and the transport (telnet framing on
// sockets, the caller's character set); the caller's bytes read ahead into a
// fixed ring; the program's bytes gathered and handed to the host in pieces
// (hand_over.h) and before every wait; the carrier.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "pc/core/config.h"
#include "pc/core/host_part.h"
#include "pc/core/ring.h"
#include "pc/core/send_buffer.h"
#include "pc/host/line/charset.h"
#include "pc/host/line/hand_over.h"
#include "pc/host/line/stage.h"
#include "pc/host/line/telnet.h"
#include "pc/host/line/transport.h"
#include "pc/models/devices/serial_peer.h"

namespace pc::host {

// The program's bytes gathered for the next hand-over: appended with a
// copy and no allocation once it has the room (it grows past that only
// while output is held).
class Gathered {
public:
    void reserve(size_t n) {
        if (n > capacity_) grow(n);
    }
    void append(const uint8_t* bytes, size_t n) {
        if (size_ + n > capacity_) grow(std::max(size_ + n, 2 * capacity_));
        std::memcpy(data_.get() + size_, bytes, n);
        size_ += n;
    }
    void push_back(uint8_t byte) { append(&byte, 1); }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }

private:
    void grow(size_t n) {
        auto bigger = std::make_unique_for_overwrite<uint8_t[]>(n);
        if (size_) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = n;
    }
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0, capacity_ = 0;
};

class Line final : public devices::SerialPeer, public HostPart {
public:
    static constexpr size_t flush_at_bytes = HandOver::tty_bytes;
    static constexpr size_t socket_flush_at_bytes = HandOver::socket_bytes;
    static constexpr size_t input_bytes = 4096;
    // While more than this waits unsent (answers to a caller who asks and
    // never reads, on top of the program's output), the line reads no more
    // from the caller: its memory stays bounded whatever the caller sends.
    static constexpr size_t max_unsent_bytes = 2 * HandOver::socket_bytes;
    static constexpr int64_t read_interval_ns = 1'000'000;  // input look while busy
    static constexpr int64_t charset_wait_ns = CharsetStage::charset_wait_ns;
    static constexpr int64_t partial_wait_ns = CharsetStage::partial_wait_ns;

    // `name` is for messages ("COM1", "FOSSIL"); `telnet` frames socket lines;
    // `serve_telnet` frames any line and opens the server's negotiation on it
    // (a stream handed over where nobody else negotiates).
    Line(std::string name, std::unique_ptr<Transport> transport, bool telnet,
         bool serve_telnet = false);
    ~Line() override;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // The caller's character set, chosen before the line opens.
    void set_charset(Charset charset) { charset_ = charset; }
    // Whether the caller's side speaks UTF-8 now.
    bool utf8() const { return charset_stage_ && charset_stage_->utf8(); }
    // Waits on the host (a listener's caller, a connection) go through this.
    void set_host_wait(HostWait* wait) { transport_->set_host_wait(wait); }
    // A stage put below those the line makes (next to the transport): a tap.
    void add_stage(std::unique_ptr<Stage> stage) { extra_.push_back(std::move(stage)); }

    // Opens the host side the first time; false when the line is dead.
    bool open() override;
    // Told why, when the host side cannot be opened (the sysop's console).
    std::function<void(const std::string&)> report;
    // Told once the host side is open: only from then on has the line work
    // for the machine's loop.
    std::function<void()> opened;
    // The last open failed because no caller came to a listener.
    bool no_caller() const { return transport_->no_caller(); }
    bool is_open() const override { return opened_; }
    bool dead() const { return dead_; }
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }

    // --- caller to program ---
    size_t input_size() const override { return input_.size(); }
    int read_byte() override;  // -1 when nothing is waiting

    // --- program to caller ---
    // Room for another byte: false while the host refuses output and the
    // gathered bytes have reached the hand-over size, or while a socket line
    // is behind.
    bool has_room() const override {
        return dead_ || !opened_ || (pending_.size() < hand_over_.size() && !behind());
    }
    void write(uint8_t byte) override;
    void write(const uint8_t* bytes, size_t size) override;
    size_t write_some(const uint8_t* bytes, size_t size) override;
    // Hands everything gathered to the host, as far as it takes it now.
    void flush() override;
    // Output held (a FOSSIL's XOFF): gathered bytes stay until released.
    void set_hold(bool hold) override { hold_ = hold; }
    bool held() const override { return hold_; }
    // Everything the program sent has been handed to the host.
    bool handed_over() const { return !opened_ || dead_ || (pending_.empty() && wire_.empty()); }
    // Nothing is left to go: gathered, refused or in the host's queue.
    bool drained() const {
        return handed_over() && (!opened_ || dead_ || transport_->unsent_bytes() == 0);
    }

    // --- modem wires ---
    bool carrier() const override { return opened_ && !dead_ && modem_.dcd; }
    bool cts() const override { return opened_ && !dead_ && modem_.cts; }
    ModemInputs modem() const override { return dead_ ? ModemInputs{} : modem_; }
    void set_format(const LineFormat& f) override;
    void set_dtr(bool on) override;
    void set_rts(bool on) override;

    // --- served by the machine's loop ---
    // Moves host input in, retries refused output, runs the stages' timers,
    // rereads the modem wires; input is read at most once per
    // read_interval_ns while the program is busy, unless a wait or look came
    // between.
    void pump(int64_t now_ns, bool fresh = false) override;
    void watch(Watch& w) override;
    // A wait that found nothing on this line's descriptors was its look: the
    // next pump need not read again within read_interval_ns.
    void woke(const Watch& w, int64_t now_ns) override;
    // The carrier is gone (an end signal, the peer closed).
    void lose_carrier();
    // Hands over what the host takes now and closes the host side; never
    // reopened. Whoever owns the line waits for drained() first (the
    // machine's lines do, for a few seconds at the end).
    void close();
    std::vector<int> fds() const;

private:
    void build_stages();
    void read_input();
    // What waits goes to the host first, then `more`; what the host does not
    // take waits, in order.
    void write_wire(const uint8_t* more = nullptr, size_t more_size = 0);
    void push_input(const Bytes& bytes);
    bool behind() const { return hand_over_.behind(wire_.waiting()); }
    bool can_read() const { return !input_.full() && wire_.waiting() <= max_unsent_bytes; }

    std::string name_;
    std::unique_ptr<Transport> transport_;
    Pipeline stages_;
    std::vector<std::unique_ptr<Stage>> extra_;
    CharsetStage* charset_stage_ = nullptr;
    bool want_telnet_ = false;
    bool serve_telnet_ = false;
    bool opened_ = false;
    bool open_failed_ = false;
    bool dead_ = false;
    bool hold_ = false;
    bool read_due_ = true;
    bool room_came_ = false;  // a flush gave room where there was none
    HandOver hand_over_;
    int64_t last_read_ns_ = 0;
    int in_slot_ = -1, out_slot_ = -1;  // this line's entries in the last watch
    std::string error_;
    ModemInputs modem_{};
    LineFormat format_{};
    bool format_set_ = false;
    bool dtr_ = false;
    bool rts_ = false;
    Charset charset_ = Charset::cp437;

    Ring<uint8_t, input_bytes> input_;
    Gathered pending_;  // program bytes not yet through the stages
    SendBuffer wire_;   // bytes through the stages the host has not taken
    Bytes up_scratch_, down_scratch_;
};

}  // namespace pc::host
