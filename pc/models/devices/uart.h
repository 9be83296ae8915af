#pragma once
// An 8250/16450/16550A UART as a program drives it: register-level, with the
// peer attached to its line behind it. The line is opened the first time the program
// raises DTR or OUT2, so a COM port the program never uses is never touched.
#include <array>
#include <cstdint>

#include "pc/core/ring.h"
#include "pc/models/devices/serial_peer.h"

namespace pc::devices {

// Register offsets from the base port.
namespace uart_reg {
constexpr uint16_t rbr_thr = 0;  // DLAB: divisor latch low
constexpr uint16_t ier = 1;      // DLAB: divisor latch high
constexpr uint16_t iir_fcr = 2;
constexpr uint16_t lcr = 3;
constexpr uint16_t mcr = 4;
constexpr uint16_t lsr = 5;
constexpr uint16_t msr = 6;
constexpr uint16_t scr = 7;
constexpr uint16_t count = 8;
}  // namespace uart_reg

namespace ier {
constexpr uint8_t received_data = 0x01;
constexpr uint8_t thr_empty = 0x02;
constexpr uint8_t line_status = 0x04;
constexpr uint8_t modem_status = 0x08;
constexpr uint8_t all = 0x0F;
}  // namespace ier

namespace iir {
constexpr uint8_t no_interrupt = 0x01;
constexpr uint8_t modem_status = 0x00;
constexpr uint8_t thr_empty = 0x02;
constexpr uint8_t received_data = 0x04;
constexpr uint8_t line_status = 0x06;
constexpr uint8_t char_timeout = 0x0C;
constexpr uint8_t fifo_enabled = 0xC0;
}  // namespace iir

namespace fcr {
constexpr uint8_t enable = 0x01;
constexpr uint8_t clear_rx = 0x02;
constexpr uint8_t clear_tx = 0x04;
constexpr uint8_t trigger_mask = 0xC0;
}  // namespace fcr

namespace lcr {
constexpr uint8_t word_length_mask = 0x03;  // 5 + value data bits
constexpr uint8_t two_stop_bits = 0x04;
constexpr uint8_t parity_enable = 0x08;
constexpr uint8_t even_parity = 0x10;
constexpr uint8_t stick_parity = 0x20;
constexpr uint8_t set_break = 0x40;
constexpr uint8_t dlab = 0x80;
}  // namespace lcr

namespace mcr {
constexpr uint8_t dtr = 0x01;
constexpr uint8_t rts = 0x02;
constexpr uint8_t out1 = 0x04;
constexpr uint8_t out2 = 0x08;  // gates the interrupt line to the PIC
constexpr uint8_t loop = 0x10;
constexpr uint8_t writable = 0x1F;
}  // namespace mcr

namespace lsr {
constexpr uint8_t data_ready = 0x01;
constexpr uint8_t overrun = 0x02;
constexpr uint8_t parity_error = 0x04;
constexpr uint8_t framing_error = 0x08;
constexpr uint8_t break_interrupt = 0x10;
constexpr uint8_t thr_empty = 0x20;
constexpr uint8_t transmitter_empty = 0x40;
constexpr uint8_t fifo_error = 0x80;
constexpr uint8_t errors = overrun | parity_error | framing_error | break_interrupt;
}  // namespace lsr

namespace msr {
constexpr uint8_t delta_cts = 0x01;
constexpr uint8_t delta_dsr = 0x02;
constexpr uint8_t trailing_ri = 0x04;
constexpr uint8_t delta_dcd = 0x08;
constexpr uint8_t cts = 0x10;
constexpr uint8_t dsr = 0x20;
constexpr uint8_t ri = 0x40;
constexpr uint8_t dcd = 0x80;
constexpr uint8_t deltas = delta_cts | delta_dsr | trailing_ri | delta_dcd;
}  // namespace msr

constexpr uint32_t uart_clock_hz = 1843200;
constexpr uint32_t uart_base_rate_bps = uart_clock_hz / 16;  // 115200

// Bit rate of a divisor; 0 is the chip's largest divisor, 65536.
constexpr uint32_t divisor_rate_bps(uint16_t divisor) {
    return uart_base_rate_bps / (divisor == 0 ? 65536u : uint32_t{divisor});
}
// FIFO trigger level of FCR bits 7-6.
constexpr int fifo_trigger_bytes(uint8_t fcr_value) {
    constexpr int levels[] = {1, 4, 8, 14};
    return levels[(fcr_value & fcr::trigger_mask) >> 6];
}

// A status register read that found nothing to act on (MSR, or LSR without
// received data), outside the interrupt handler: the machine decides whether
// the program is waiting.
enum class StatusRead : uint8_t { none, modem_status, line_status };

struct Uart {
    static constexpr int fifo_bytes = 16;
    // A 16550A; false: an 8250/16450, which has no FIFO control register.
    bool has_fifo = true;

    // --- registers ---
    uint8_t ier = 0;
    uint8_t fcr = 0;                      // as last written (FIFO enable and trigger)
    uint8_t lcr = lcr::word_length_mask;  // 8N1, as a BIOS leaves it
    uint8_t mcr = 0;
    uint8_t lsr = lsr::thr_empty | lsr::transmitter_empty;
    uint8_t msr = 0;
    uint8_t scr = 0;
    uint16_t divisor = 0x0C;    // 9600 bit/s, as a BIOS leaves it
    bool thre_pending = false;  // THR-empty interrupt waiting to be identified

    // Receive FIFO (a single holding register while the FIFO is off).
    Ring<uint8_t, fifo_bytes> rx;
    // Bytes waiting in the receive FIFO.
    int rx_count() const { return int(rx.size()); }

    SerialPeer* line = nullptr;  // what is attached; none: no carrier
    int irq = 0;
    // A register access changed what identify() answers from (received
    // data, THRE pending, error bits, modem deltas, IER, FCR, MCR); the
    // machine's side clears it once it has taken note.
    bool irq_touched = false;

    uint8_t read(uint16_t offset, bool in_isr, StatusRead& status);
    // LSR and MSR as read() reads them: the registers a sending driver
    // reads for every load of the FIFO.
    uint8_t read_lsr(bool in_isr, StatusRead& status) {
        uint8_t v = uint8_t(lsr & lsr::errors);
        if (v) {
            lsr = uint8_t(lsr & ~lsr::errors);  // error bits clear on read
            irq_touched = true;
        }
        if (!rx.empty()) v |= lsr::data_ready;
        if (thr_room()) v |= lsr::thr_empty | lsr::transmitter_empty;
        status = rx.empty() && !in_isr ? StatusRead::line_status : StatusRead::none;
        return v;
    }
    uint8_t read_msr(bool in_isr, StatusRead& status) {
        update_modem();
        uint8_t v = msr;
        if (v & msr::deltas) {
            msr = uint8_t(msr & ~msr::deltas);
            irq_touched = true;
        }
        status = in_isr ? StatusRead::none : StatusRead::modem_status;
        return v;
    }
    void write(uint16_t offset, uint8_t value);
    // A string of writes to one register (REP OUTSB): to THR the bytes go to
    // the line in one piece, as each byte alone would.
    void write_string(uint16_t offset, const uint8_t* bytes, size_t n);

    // Moves waiting peer input into the receive FIFO and rereads the modem wires.
    void pump();
    // Only the first half of pump: waiting peer input into the FIFO.
    void refill();
    // The interrupt identification by priority: line status, received data
    // (or character time-out below the trigger level), THR empty, modem status.
    uint8_t identify() const;
    // The chip's interrupt output as the PIC sees it: a pending source, gated by OUT2.
    bool irq_line() const { return (mcr & mcr::out2) && (identify() & iir::no_interrupt) == 0; }

    bool fifo_on() const { return fcr & fcr::enable; }
    // Its line is open (or the chip loops back on itself): only then can its
    // interrupt output move.
    bool wired() const { return (line && line_opened_) || (mcr & mcr::loop); }
    int rx_capacity() const { return fifo_on() ? fifo_bytes : 1; }
    bool thr_room() const { return !line || !line_opened_ || line->has_room(); }
    // Carrier detect as the MSR shows it.
    bool dcd() const { return msr & msr::dcd; }

private:
    uint8_t pop_rx();
    // THR written: pending again once the peer has room.
    void sent();
    void apply_format();
    uint8_t last_rx_ = 0;  // what RBR reads again while nothing new is there
    void update_modem();
    void open_line();
    bool line_opened_ = false;
    bool thre_waiting_ = false;  // THR written while the peer had no room
};

}  // namespace pc::devices
