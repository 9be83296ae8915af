/*
 * Models the UART's registers on top of a peer that takes and supplies whole bytes, with no bit
 * timing. Input moves from the peer into rx by refill() and out through RBR, while THR writes go
 * straight to the peer, whose room stands in for an empty transmitter. identify() derives the
 * interrupt cause from the current state, and irq_touched tells the machine's side that this state
 * may have changed. The peer is used for data and modem wires once an MCR write with DTR or OUT2
 * has opened the line.
 */
#include "pc/models/devices/uart.h"

namespace pc::devices {

uint8_t Uart::pop_rx() {
    if (!rx.empty()) {
        last_rx_ = rx.pop();
        irq_touched = true;
    }
    return last_rx_;  // with nothing new, the last byte is read again
}

uint8_t Uart::identify() const {
    if ((ier & ier::line_status) && (lsr & lsr::errors)) return iir::line_status;
    if ((ier & ier::received_data) && !rx.empty()) {
        // No character clock here: data below the trigger level is reported
        // as the time-out at once, so it is never left waiting.
        if (fifo_on() && rx_count() < fifo_trigger_bytes(fcr)) return iir::char_timeout;
        return iir::received_data;
    }
    if ((ier & ier::thr_empty) && thre_pending) return iir::thr_empty;
    if ((ier & ier::modem_status) && (msr & msr::deltas)) return iir::modem_status;
    return iir::no_interrupt;
}

uint8_t Uart::read(uint16_t offset, bool in_isr, StatusRead& status) {
    status = StatusRead::none;
    bool dlab = lcr & lcr::dlab;
    switch (offset) {
        case uart_reg::rbr_thr:
            if (dlab) return uint8_t(divisor);
            return pop_rx();
        case uart_reg::ier:
            if (dlab) return uint8_t(divisor >> 8);
            return ier;
        case uart_reg::iir_fcr: {
            uint8_t id = identify();
            // THRE is cleared only if it was the cause reported; behind a higher one it stays
            // pending for a later IIR read.
            if (id == iir::thr_empty) {
                thre_pending = false;  // reading IIR clears it
                irq_touched = true;
            }
            return uint8_t(id | (fifo_on() ? iir::fifo_enabled : 0));
        }
        case uart_reg::lcr: return lcr;
        case uart_reg::mcr: return mcr;
        case uart_reg::lsr: return read_lsr(in_isr, status);
        case uart_reg::msr: return read_msr(in_isr, status);
        default: return scr;
    }
}

void Uart::write(uint16_t offset, uint8_t value) {
    bool dlab = lcr & lcr::dlab;
    switch (offset) {
        case uart_reg::rbr_thr:
            if (dlab) {
                // The two halves arrive separately, so the peer may briefly be given a mixed rate.
                // From 000Ch, a low byte of 30h gives divisor 48, or 2400 bit/s.
                divisor = uint16_t((divisor & 0xFF00) | value);
                apply_format();
                return;
            }
            // Before the line is open the byte is discarded, yet sent() still reports THR empty,
            // so a driver does not stall.
            if (line && line_opened_) line->write(value);
            // The byte leaves at once; THR is empty again when the peer has room.
            sent();
            return;
        case uart_reg::ier:
            if (dlab) {
                divisor = uint16_t((divisor & 0x00FF) | (value << 8));
                apply_format();
                return;
            }
            // Enabling this interrupt while THR is empty raises it at once, which lets a driver
            // start sending from its handler. The test needs the old ier, so it comes before the
            // assignment.
            if ((value & ier::thr_empty) && !(ier & ier::thr_empty) && thr_room())
                thre_pending = true;
            ier = uint8_t(value & ier::all);
            irq_touched = true;
            return;
        case uart_reg::iir_fcr: {
            if (!has_fifo) return;
            bool was_on = fifo_on();
            // Switching the FIFO on or off empties it too, as the capacity changes between 1 and
            // 16.
            if ((value & fcr::clear_rx) || bool(value & fcr::enable) != was_on) rx.clear();
            fcr = (value & fcr::enable) ? uint8_t(value & (fcr::enable | fcr::trigger_mask)) : 0;
            irq_touched = true;
            return;
        }
        case uart_reg::lcr:
            lcr = value;
            apply_format();
            return;
        case uart_reg::mcr:
            // OUT2 gates the output, and the chip may loop on itself.
            irq_touched = true;
            mcr = uint8_t(value & mcr::writable);
            // RTS alone does not open the line, and dropping DTR later does not close it. Opening
            // comes first so that the wires below reach the peer in this same write.
            if ((mcr & (mcr::dtr | mcr::out2)) && !line_opened_) open_line();
            if (line && line_opened_) {
                line->set_dtr(mcr & mcr::dtr);
                line->set_rts(mcr & mcr::rts);
            }
            return;
        case uart_reg::scr: scr = value; return;
        default: return;  // LSR and MSR are read-only
    }
}

void Uart::write_string(uint16_t offset, const uint8_t* bytes, size_t n) {
    // Other registers act on each value written, so they take the bytes one by one; an empty
    // string must not reach sent().
    if (offset != uart_reg::rbr_thr || (lcr & lcr::dlab) || n == 0) {
        for (size_t i = 0; i < n; ++i) write(offset, bytes[i]);
        return;
    }
    if (line && line_opened_) line->write(bytes, n);
    sent();
}

// If the peer is full, THRE stays off and thre_waiting_ makes pump() raise it once there is room.
void Uart::sent() {
    bool was = thre_pending;
    thre_pending = thr_room();
    thre_waiting_ = !thre_pending;
    if (thre_pending != was) irq_touched = true;
}

void Uart::open_line() {
    if (!line) return;
    // Set whatever open() returns, so a dead line is not tried again at each MCR write.
    line_opened_ = true;
    apply_format();
    line->open();
}

void Uart::apply_format() {
    if (!line) return;
    LineFormat f;
    f.rate_bps = int32_t(divisor_rate_bps(divisor));
    // LCR = 1Bh gives 8 data bits, even parity and 1 stop bit.
    f.data_bits = 5 + (lcr & lcr::word_length_mask);
    f.stop_bits = (lcr & lcr::two_stop_bits) ? 2 : 1;
    if (!(lcr & lcr::parity_enable)) {
        f.parity = 'N';
    } else if (lcr & lcr::stick_parity) {
        f.parity = (lcr & lcr::even_parity) ? 'S' : 'M';
    } else {
        f.parity = (lcr & lcr::even_parity) ? 'E' : 'O';
    }
    line->set_format(f);
}

void Uart::update_modem() {
    uint8_t now = 0;
    if (mcr & mcr::loop) {
        // Loopback: the outputs come back on the inputs.
        if (mcr & mcr::rts) now |= msr::cts;
        if (mcr & mcr::dtr) now |= msr::dsr;
        if (mcr & mcr::out1) now |= msr::ri;
        if (mcr & mcr::out2) now |= msr::dcd;
    } else if (line && line_opened_) {
        ModemInputs in = line->modem();
        if (in.cts) now |= msr::cts;
        if (in.dsr) now |= msr::dsr;
        if (in.ri) now |= msr::ri;
        if (in.dcd) now |= msr::dcd;
    }
    uint8_t old = msr;
    // Unchanged wires leave earlier deltas in place; they collect until read_msr() clears them. If
    // CTS and DCD rise from an msr of 00h, it becomes 99h.
    if (now == uint8_t(old & ~msr::deltas)) return;  // the wires as they were
    uint8_t delta = uint8_t(msr & msr::deltas);
    if ((old ^ now) & msr::cts) delta |= msr::delta_cts;
    if ((old ^ now) & msr::dsr) delta |= msr::delta_dsr;
    // RI is reported on its falling edge only, unlike the other three wires.
    if ((old & msr::ri) && !(now & msr::ri)) delta |= msr::trailing_ri;
    if ((old ^ now) & msr::dcd) delta |= msr::delta_dcd;
    msr = uint8_t(now | delta);
}

void Uart::refill() {
    if (!line || !line_opened_) return;
    // What does not fit stays with the peer, so rx cannot overrun. Checking input_size() first
    // keeps read_byte()'s -1 from being stored as FFh.
    while (rx_count() < rx_capacity() && line->input_size() > 0)
        rx.push(uint8_t(line->read_byte()));
}

void Uart::pump() {
    if (line && line_opened_) {
        refill();
        // Raised once per blocked write; testing the room alone would bring the interrupt back at
        // every pump.
        if (thre_waiting_ && thr_room()) {
            thre_waiting_ = false;
            thre_pending = true;
        }
    }
    // Runs without an open line too, because loopback feeds the inputs from MCR.
    update_modem();
}

}  // namespace pc::devices
