/*
 * Answers a program's serial calls in service(), which picks the function from AH and leaves the
 * results in the registers. Received bytes come by another path: pump() drains the host line,
 * store() queues them in a ring buffer and take() hands them out one at a time. While XON/XOFF is
 * on for transmitting, pump() acts on those two bytes instead of queuing them. The line may be
 * null, and no call then waits for it.
 */
#include "pc/fossil.h"

#include "pc/host/line.h"
#include "pc/machine.h"

namespace pc {

namespace {
// JMP SHORT +10 over the signature word and the function count.
constexpr uint8_t handler_code[] = {0xEB, 0x0A, 0x90, 0x90, 0x90, 0x90,
                                    uint8_t(fossil::signature & 0xFF),
                                    uint8_t(fossil::signature >> 8),
                                    fossil::max_function, 0x90, 0x90, 0x90, 0xCF};
}  // namespace

// The jump is two bytes long, so +10 lands on offset 12, the IRET. The signature lies at offset 6,
// low byte first, and the highest function number at 8; a byte added between means a new jump
// distance.
std::span<const uint8_t> Fossil::code() { return handler_code; }

int Fossil::take() {
    if (count_ == 0) return -1;
    uint8_t b = buf_[size_t(head_)];
    head_ = (head_ + 1) % buffer_bytes;
    --count_;
    return b;
}

void Fossil::store(uint8_t b) {
    if (count_ == buffer_bytes) return;  // full: the newest byte is dropped
    buf_[size_t((head_ + count_) % buffer_bytes)] = b;
    ++count_;
    machine_.note_input(1);
}

void Fossil::hold(bool on, int64_t now_ns) {
    if (!line) return;
    // A repeated XOFF leaves the start time alone, or a peer that keeps sending it could hold the
    // line beyond max_hold_ns.
    if (on && !line->held()) held_since_ns_ = now_ns;
    line->set_hold(on);
}

void Fossil::pump(int64_t now_ns) {
    if (!line || !line->is_open()) return;
    line->pump(now_ns);
    bool xon_xoff = flow & fossil::flow_xon_xoff_transmit;
    // Drains the line even when the buffer is full, so that an XON behind other bytes is still
    // found.
    while (line->input_size() > 0) {
        uint8_t b = uint8_t(line->read_byte());
        if (xon_xoff && b == fossil::xoff) {
            hold(true, now_ns);
        } else if (xon_xoff && b == fossil::xon) {
            hold(false, now_ns);
        } else {
            store(b);
        }
    }
    if (line->held() && now_ns - held_since_ns_ >= max_hold_ns) hold(false, now_ns);
}

uint16_t Fossil::status() const {
    uint8_t ah = 0, al = fossil::al_always;
    if (data_waiting()) ah |= fossil::ah_data_ready;
    // With no line the transmitter reads as empty, so a program that polls before sending is not
    // stuck.
    if (!line || line->has_room()) ah |= fossil::ah_thr_empty | fossil::ah_tsr_empty;
    if (line && line->carrier()) al |= fossil::al_dcd;
    if (line && line->cts()) al |= fossil::al_cts;
    return uint16_t(ah << 8 | al);
}

void Fossil::service(Regs& r) {
    Machine& m = machine_;
    uint8_t fn = r.h.ah;
    bool empty_status = false;
    switch (fn) {
        case 0x00: {  // set rate and line
            last_params = r.h.al;
            if (line) {
                host::LineFormat f;
                f.rate_bps = fossil::param_rate_bps(r.h.al);
                f.data_bits = fossil::param_data_bits(r.h.al);
                f.parity = fossil::param_parity(r.h.al);
                f.stop_bits = fossil::param_stop_bits(r.h.al);
                line->set_format(f);
            }
            r.x.ax = status();
            break;
        }
        case 0x01:  // send with wait: until there is room or the line is dead
            while (line && line->is_open() && !line->dead() && !line->has_room()) m.idle();
            if (line) line->write(r.h.al);
            r.x.ax = status();
            break;
        case 0x02: {  // receive with wait: until a byte comes or the carrier goes
            while (!data_waiting() && line && line->carrier()) m.idle();
            // Bytes already queued are delivered even after the carrier has gone. The timeout
            // answer sets AH only and leaves AL as it was.
            int b = take();
            if (b < 0) {
                r.h.ah = fossil::ah_timeout;
            } else {
                r.h.ah = 0;
                r.h.al = uint8_t(b);
            }
            break;
        }
        case 0x03:  // status
            r.x.ax = status();
            empty_status = !data_waiting();
            // A second poll in a row that finds nothing: the door is waiting.
            if (empty_status && empty_status_before_) m.idle();
            break;
        case 0x04:  // initialise: the line opens now
            initialised = true;
            if (line) {
                line->open();
                line->set_dtr(true);
                line->set_rts(true);
            }
            r.x.ax = fossil::signature;
            r.h.bl = fossil::max_function;
            r.h.bh = fossil::revision;
            break;
        case 0x05:  // de-initialise: DTR stays as it is
            initialised = false;
            if (line) line->flush();
            break;
        case 0x06:  // DTR
            if (line) line->set_dtr(r.h.al & 1);
            break;
        case 0x0F:  // flow control
            flow = r.h.al;
            // Once the flag is off pump() treats XON as data, so a hold still in force is released
            // here.
            if (!(flow & fossil::flow_xon_xoff_transmit)) hold(false, 0);
            r.h.al = flow;
            break;
        default:
            break;
    }
    // Any other function stores false here, so only back-to-back status calls count as idle
    // polling.
    empty_status_before_ = empty_status;
}

}  // namespace pc
