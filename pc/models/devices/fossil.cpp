#include "pc/models/devices/fossil.h"

#include "pc/core/machine.h"

#include <algorithm>

namespace pc {

namespace {
// JMP SHORT +10 over the signature word and the function count.
constexpr uint8_t handler_code[] = {0xEB,
                                    0x0A,
                                    0x90,
                                    0x90,
                                    0x90,
                                    0x90,
                                    uint8_t(fossil::signature & 0xFF),
                                    uint8_t(fossil::signature >> 8),
                                    fossil::max_function,
                                    0x90,
                                    0x90,
                                    0x90,
                                    0xCF};
}  // namespace

std::span<const uint8_t> Fossil::code() { return handler_code; }

int Fossil::take() { return buf_.empty() ? -1 : buf_.pop(); }

void Fossil::store(uint8_t b) {
    if (!buf_.push(b)) return;  // full: the newest byte is dropped
    machine_.note_activity();   // a byte came for the program
}

void Fossil::hold(bool on, int64_t now_ns) {
    if (!line) return;
    bool was_held = line->held();
    if (on && !was_held) held_since_ns_ = now_ns;
    line->set_hold(on);
    // What the hold kept goes at once: a send waiting for room sees it come
    // before its allowance ends, and no byte is dropped at the hold's end.
    if (!on && was_held) line->flush();
}

void Fossil::pump(int64_t now_ns) {
    if (!line || !line->is_open()) return;
    bool xon_xoff = flow & fossil::flow_xon_xoff_transmit;
    // What does not fit waits in the line: nothing the caller types is lost.
    while (line->input_size() > 0 && !buf_.full()) {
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

void Fossil::send(uint8_t ch) {
    if (!line) return;
    if (!line->has_room() && !send_stalled_) {
        Machine& m = machine_;
        int64_t start_ns = m.elapsed_ns();
        while (line->is_open() && !line->has_room() &&
               m.elapsed_ns() - start_ns < send_allowance_ns)
            m.idle();
    }
    if (!line->has_room()) {
        send_stalled_ = true;  // dropped
        return;
    }
    send_stalled_ = false;
    line->write(ch);
}

uint16_t Fossil::block_transmit(uint16_t count, uint16_t offset) {
    if (!line || count == 0) return count;
    Machine& m = machine_;
    // The line takes what its buffer has room for; the program decides
    // whether to wait for the rest.
    block_.resize(count);
    for (size_t i = 0; i < block_.size();) {  // ES:DI wraps within its segment
        uint16_t off = uint16_t(offset + i);
        size_t n = std::min(block_.size() - i, size_t(0x10000 - off));
        m.memory.read_block(linear(m.cpu.sregs.es, off), block_.data() + i, n);
        i += n;
    }
    auto taken = uint16_t(line->write_some(block_.data(), block_.size()));
    if (taken > 0) send_stalled_ = false;
    return taken;
}

uint16_t Fossil::status() const {
    uint8_t ah = 0, al = fossil::al_always;
    if (data_waiting()) ah |= fossil::ah_data_ready;
    if (!line || line->has_room()) ah |= fossil::ah_thr_empty | fossil::ah_tsr_empty;
    if (line && line->carrier()) al |= fossil::al_dcd;
    if (line && line->cts()) al |= fossil::al_cts;
    return uint16_t(ah << 8 | al);
}

void Fossil::service(Regs& r) {
    Machine& m = machine_;
    uint8_t fn = r.h.ah;
    // Every call but the status poll does something for the program.
    if (fn != 0x03) m.note_activity();
    switch (fn) {
        case 0x00: {  // set rate and line
            last_params = r.h.al;
            if (line) {
                devices::LineFormat f;
                f.rate_bps = fossil::param_rate_bps(r.h.al);
                f.data_bits = fossil::param_data_bits(r.h.al);
                f.parity = fossil::param_parity(r.h.al);
                f.stop_bits = fossil::param_stop_bits(r.h.al);
                line->set_format(f);
            }
            r.x.ax = status();
            break;
        }
        case 0x01:  // send with wait: until there is room, the line is dead or the allowance is
                    // used up
            send(r.h.al);
            r.x.ax = status();
            break;
        case 0x02: {  // receive with wait: until a byte comes or the carrier goes
            while (!data_waiting() && line && line->carrier()) m.idle();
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
            if (data_waiting()) {
                m.note_activity();  // found: the program acts on it
            } else {
                m.empty_line_poll(Poll::fossil_status, line && line->carrier());
            }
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
        case 0x19:  // block transmit, no wait: CX bytes at ES:DI; AX = how many were taken
            r.x.ax = block_transmit(r.x.cx, r.x.di);
            break;
        case 0x0F:  // flow control
            flow = r.h.al;
            if (!(flow & fossil::flow_xon_xoff_transmit)) hold(false, 0);
            r.h.al = flow;
            break;
        default: break;
    }
}

}  // namespace pc
