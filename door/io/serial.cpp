// The serial port driver: a FOSSIL when one is resident, otherwise the
// built-in driver for an 8250/16450/16550 with its receive interrupt.
#include "door/io/serial.h"

#include "door/io/session_record.h"
#include "pc/core/pc.h"

namespace {

// UART register offsets and bits the driver uses.
namespace uart {
constexpr uint16_t data = 0;  // RBR/THR; divisor low with DLAB
constexpr uint16_t ier = 1;   // divisor high with DLAB
constexpr uint16_t iir_fcr = 2;
constexpr uint16_t lcr = 3;
constexpr uint16_t mcr = 4;
constexpr uint16_t lsr = 5;
constexpr uint16_t msr = 6;

constexpr uint8_t ier_received_data = 0x01;
constexpr uint8_t iir_id_mask = 0x07;
constexpr uint8_t iir_fifo_on = 0xC0;
constexpr int fifo_bytes = 16;
constexpr uint8_t iir_received_data = 0x04;
constexpr uint8_t lcr_dlab = 0x80;
constexpr uint8_t lcr_two_stop = 0x04;
constexpr uint8_t lcr_even_parity = 0x18;
constexpr uint8_t lcr_odd_parity = 0x08;
constexpr uint8_t mcr_dtr = 0x01;
constexpr uint8_t mcr_rts = 0x02;
constexpr uint8_t mcr_out2 = 0x08;
constexpr uint8_t mcr_on = mcr_dtr | mcr_rts | mcr_out2;
constexpr uint8_t lsr_data_ready = 0x01;
constexpr uint8_t lsr_thr_empty = 0x20;
constexpr uint8_t msr_cts = 0x10;
constexpr uint8_t msr_dcd = 0x80;
constexpr uint32_t base_rate_bps = 115200;
}  // namespace uart

namespace pic {
constexpr uint16_t master = 0x20;
constexpr uint16_t slave = 0xA0;
constexpr uint8_t eoi = 0x20;
}  // namespace pic

// INT 14h FOSSIL functions.
namespace fossil_fn {
constexpr uint8_t set_rate = 0x00;
constexpr uint8_t send = 0x01;
constexpr uint8_t receive = 0x02;
constexpr uint8_t status = 0x03;
constexpr uint8_t init = 0x04;
constexpr uint8_t deinit = 0x05;
constexpr uint8_t dtr = 0x06;
constexpr uint8_t flow = 0x0F;
constexpr uint8_t flow_xon_xoff_and_cts = 0x03;
constexpr uint8_t send_block = 0x19;
constexpr uint8_t ah_no_char = 0x80;
constexpr uint8_t ah_data_waiting = 0x01;
constexpr uint8_t al_carrier = 0x80;
constexpr uint16_t signature = 0x1954;
}  // namespace fossil_fn

constexpr int int_fossil = 0x14;
constexpr int int_dos = 0x21;
constexpr uint8_t dos_set_vector = 0x25;
constexpr uint8_t dos_get_vector = 0x35;
// Vectors of IRQ 0-7 and 8-15.
constexpr int master_vector_base = 0x08;
constexpr int slave_vector_base = 0x70;

constexpr uint8_t xoff = 0x13;
constexpr uint8_t xon = 0x11;

// Built-in driver's port table.
struct PortEntry {
    uint16_t base;
    int16_t irq;
    uint8_t vector;
};
constexpr PortEntry port_table[4] = {
    {0x3F8, 4, 0x0C}, {0x2F8, 3, 0x0B}, {0x3E8, 4, 0x0C}, {0x2E8, 3, 0x0B}};

// FOSSIL rate parameter bytes (8 data bits, no parity, 1 stop bit).
struct RateParam {
    int32_t rate;
    uint8_t param;
};
constexpr RateParam fossil_rates[] = {{300, 0x43},  {1200, 0x83},  {2400, 0xA3}, {4800, 0xC3},
                                      {9600, 0xE3}, {19200, 0x03}, {38400, 0x23}};

constexpr int ring_size = 1024;
// Ticks of 0000:046C a send may wait for CTS and THRE (about 119 s).
constexpr uint16_t send_allowance_ticks = 2160;
constexpr uint16_t bios_data_seg = 0x0000;
constexpr uint16_t timer_tick_off = 0x046C;
// A far buffer in the program's memory for the FOSSIL's block transmit, and
// the most a block may hold: what can still go once the carrier has gone.
constexpr uint16_t send_buffer_seg = 0x1000;
constexpr int fossil_block_bytes = 256;

// The driver's one state record.
struct ComDriver {
    int16_t open = 0;
    uint16_t base = 0;
    int16_t slave = 0;
    uint16_t pic_command = pic::master;
    uint8_t mask_bit = 0;
    int vector = 0;
    pc::FarPtr old_vector{};
    int16_t cts_flow = 1;
    int16_t xon_xoff = 1;
    volatile int16_t paused = 0;
    // After a send that timed out, characters are dropped at once until CTS and THRE return.
    int16_t send_stalled = 0;
    // Bytes the chip takes once THR is empty: 16 with its FIFO on, else 1.
    int16_t send_burst = 1;
    // The modem status as the driver's last register access read it (-1:
    // none): the carrier test just before a run answers its first CTS test.
    int16_t msr_seen = -1;
    uint8_t ring[ring_size] = {};
    volatile uint16_t write_index = 0;  // moved only by com_isr
    volatile uint16_t read_index = 0;   // moved only by the main line
};
ComDriver com;

bool use_fossil() { return DoorSession.fossil != 0; }

uint16_t fossil_call(uint8_t fn, uint8_t al = 0, uint16_t bx = 0) {
    pc::Regs r{};
    r.h.ah = fn;
    r.h.al = al;
    r.x.bx = bx;
    r.x.dx = uint16_t(DoorSession.com_port - 1);
    pc::int86(int_fossil, &r, &r);
    return r.x.ax;
}

uint8_t in_reg(uint16_t offset) {
    com.msr_seen = -1;
    return pc::inp(uint16_t(com.base + offset));
}
void out_reg(uint16_t offset, uint8_t v) {
    com.msr_seen = -1;
    pc::outp(uint16_t(com.base + offset), v);
}
uint8_t read_msr() {
    uint8_t v = in_reg(uart::msr);
    com.msr_seen = v;
    return v;
}
// The modem status the driver has just read, or a fresh read.
uint8_t modem_status() {
    if (com.msr_seen < 0) return in_reg(uart::msr);
    auto v = uint8_t(com.msr_seen);
    com.msr_seen = -1;
    return v;
}

uint16_t ticks() { return pc::peek(bios_data_seg, timer_tick_off); }

pc::FarPtr dos_getvect(int number) {
    pc::Regs r{};
    pc::SegRegs s{};
    r.h.ah = dos_get_vector;
    r.h.al = uint8_t(number);
    pc::int86x(int_dos, &r, &r, &s);
    return pc::FarPtr{s.es, r.x.bx};
}

void dos_setvect(int number, pc::FarPtr handler) {
    pc::Regs r{};
    pc::SegRegs s{};
    r.h.ah = dos_set_vector;
    r.h.al = uint8_t(number);
    r.x.dx = handler.off;
    s.ds = handler.seg;
    pc::int86x(int_dos, &r, &r, &s);
}

// The receive interrupt: drains the UART into the ring. XON and XOFF steer
// the pause and are not stored; a full ring drops the newest byte.
void com_isr() {
    if ((in_reg(uart::iir_fcr) & uart::iir_id_mask) == uart::iir_received_data) {
        do {
            uint8_t b = in_reg(uart::data);
            if (com.xon_xoff && (b == xoff || b == xon)) {
                com.paused = b == xoff;
                break;
            }
            com.paused = 0;
            uint16_t next = uint16_t((com.write_index + 1) % ring_size);
            if (next != com.read_index) {
                com.ring[com.write_index] = b;
                com.write_index = next;
            }
        } while (in_reg(uart::lsr) & uart::lsr_data_ready);
    }
    if (com.slave) pc::outp(pic::slave, pic::eoi);
    pc::outp(pic::master, pic::eoi);
}

// FIFO control for a trigger level; any other level turns the FIFO off.
void write_fifo_control(int level) {
    uint8_t v = 0x00;
    switch (level) {
        case 1: v = 0x01; break;
        case 4: v = 0x41; break;
        case 8: v = 0x81; break;
        case 14: v = 0xC1; break;
        default: break;
    }
    out_reg(uart::iir_fcr, v);
    // An 8250/16450 has no FIFO: IIR bits 7-6 stay clear.
    bool fifo = (in_reg(uart::iir_fcr) & uart::iir_fifo_on) == uart::iir_fifo_on;
    com.send_burst = fifo ? uart::fifo_bytes : 1;
}

int ring_get() {
    if (com.read_index == com.write_index) return -1;
    uint8_t b = com.ring[com.read_index];
    com.read_index = uint16_t((com.read_index + 1) % ring_size);
    return b;
}

// The ticks a send may still wait; the clock is read only once it waits.
struct Allowance {
    bool started = false;
    uint16_t last_tick = 0;
    uint16_t left = send_allowance_ticks;
};

// How a wait for the line ended.
enum class Waited { ready, no_carrier, allowance_used };

// Waits until `ready` holds, using up the allowance one tick change at a
// time, at most until its last change, or until the carrier goes.
template <typename Ready>
Waited wait_with_allowance(Allowance& a, Ready ready) {
    while (!ready()) {
        // The count is noted before the carrier's look, which may wait.
        uint16_t now = ticks();
        if (!a.started) {
            a.started = true;
            a.last_tick = now;
        } else if (now != a.last_tick) {
            a.last_tick = now;
            if (a.left == 0 || --a.left == 0) return Waited::allowance_used;
        }
        if (!(in_reg(uart::msr) & uart::msr_dcd)) return Waited::no_carrier;
    }
    return Waited::ready;
}

// Waits as a character's send does for an empty transmit register, CTS and
// the end of the caller's pause; false when the character is to be dropped
// or the carrier has gone. The pause is looked at last, after the last
// register access (where the receive interrupt may have set it), so nothing
// is loaded once it is set; nor once CTS or the carrier is seen low.
bool uart_ready() {
    Allowance allowance;
    auto thr_empty = [] { return (in_reg(uart::lsr) & uart::lsr_thr_empty) != 0; };
    uint8_t msr = 0;
    auto cts_on = [&msr] {
        msr = modem_status();
        return (msr & uart::msr_cts) != 0;
    };
    if (com.send_stalled) {
        // The transmit register first: while it is full the modem status is
        // not read again, so dropping a character is no second poll of it.
        if (!thr_empty() || (com.cts_flow && !cts_on())) return false;
        com.send_stalled = 0;
    }
    for (;;) {
        // After a wait that used up the allowance, characters are dropped at
        // once until the line is ready again.
        Waited w = wait_with_allowance(allowance, thr_empty);
        if (w == Waited::ready && com.cts_flow) w = wait_with_allowance(allowance, cts_on);
        if (w != Waited::ready) {
            com.send_stalled = w == Waited::allowance_used;
            return false;
        }
        if (!com.cts_flow) msr = modem_status();
        if (!(msr & uart::msr_dcd)) return false;
        if (!com.xon_xoff || !com.paused) return true;
        // A pause that uses up the allowance counts as an XON; the register
        // and CTS are looked at again once it is over.
        w = wait_with_allowance(allowance, [] { return com.paused == 0; });
        if (w == Waited::no_carrier) return false;
        if (w == Waited::allowance_used) com.paused = 0;
    }
}

// A character raises DTR, RTS and OUT2 again before it goes.
int uart_putc(int ch) {
    out_reg(uart::mcr, uint8_t(in_reg(uart::mcr) | uart::mcr_on));
    if (!uart_ready()) return 0;
    pc::disable();
    out_reg(uart::data, uint8_t(ch));
    pc::enable();
    return ch;
}

// A run through the chip: DTR, RTS and OUT2 raised again once, then for each
// load of its FIFO the wait a character has, and as many bytes as the FIFO
// takes at once. A byte the wait gives up on is dropped. Returns the bytes
// handed on: all but those after the carrier went.
int uart_send_run(const uint8_t* bytes, int count) {
    out_reg(uart::mcr, uint8_t(in_reg(uart::mcr) | uart::mcr_on));
    for (int i = 0; i < count;) {
        if (!uart_ready()) {
            // Not stalled: the carrier went. Stalled: THR is still full,
            // and the rest of the run is dropped at once.
            return com.send_stalled ? count : i;
        }
        int n = count - i < com.send_burst ? count - i : com.send_burst;
        pc::disable();
        pc::outsb(uint16_t(com.base + uart::data), bytes + i, size_t(n));
        pc::enable();
        i += n;
    }
    return count;
}

// A run through the FOSSIL's block transmit, a block of at most
// fossil_block_bytes at a time with a look at the carrier between: once it
// has gone, no more than that reaches the line. When a block is not taken
// whole, the next byte goes as a single send with wait (the allowance, or
// dropped at once after a send that used it up), and the run goes on.
int fossil_send_run(const uint8_t* bytes, int count) {
    for (int i = 0; i < count;) {
        int n = count - i < fossil_block_bytes ? count - i : fossil_block_bytes;
        pc::poke_block(send_buffer_seg, 0, bytes + i, size_t(n));
        pc::Regs r{};
        pc::SegRegs s{};
        r.h.ah = fossil_fn::send_block;
        r.x.cx = uint16_t(n);
        r.x.di = 0;
        r.x.dx = uint16_t(DoorSession.com_port - 1);
        s.es = send_buffer_seg;
        pc::int86x(int_fossil, &r, &r, &s);
        int taken = r.x.ax < n ? r.x.ax : n;
        i += taken;
        if (taken < n) fossil_call(fossil_fn::send, bytes[i++]);
        if (!(fossil_call(fossil_fn::status) & fossil_fn::al_carrier)) return i;
    }
    return count;
}

}  // namespace

int fossil_detect() {
    pc::FarPtr v = dos_getvect(int_fossil);
    DoorSession.fossil = pc::peek(v.seg, uint16_t(v.off + 6)) == fossil_fn::signature ? 1 : 0;
    return DoorSession.fossil;
}

void com_open(int port) {
    if (com.open || port < 1 || port > 4) return;
    if (use_fossil()) {
        fossil_call(fossil_fn::init, 0, 0);
        fossil_call(fossil_fn::flow, fossil_fn::flow_xon_xoff_and_cts);
        com.open = 1;
        return;
    }
    const PortEntry& e = port_table[port - 1];
    int irq = DoorSession.irq;
    com.slave = irq > 7;
    com.pic_command = com.slave ? pic::slave : pic::master;
    com.base = e.base;
    int line = irq != 0 ? irq : e.irq;
    com.vector =
        irq == 0 ? e.vector : (irq < 8 ? master_vector_base + irq : slave_vector_base + irq - 8);
    com.mask_bit = uint8_t(1u << (line % 8));
    (void)in_reg(uart::data);
    (void)in_reg(uart::iir_fcr);
    pc::disable();
    com.old_vector = dos_getvect(com.vector);
    pc::setvect(com.vector, &com_isr);
    com.write_index = 0;
    com.read_index = 0;
    com.paused = 0;
    com.send_stalled = 0;
    out_reg(uart::mcr, uint8_t(in_reg(uart::mcr) | uart::mcr_on));
    out_reg(uart::ier, uart::ier_received_data);
    uint16_t mask_port = uint16_t(com.pic_command + 1);
    pc::outp(mask_port, uint8_t(pc::inp(mask_port) & ~com.mask_bit));
    pc::enable();
    write_fifo_control(14);
    com.open = 1;
}

void com_set_fifo(int level) {
    if (use_fossil() || !com.open) return;
    write_fifo_control(level);
}

void com_set_baud(int32_t rate) {
    if (rate == 0 || !com.open) return;
    if (use_fossil()) {
        for (const auto& r : fossil_rates) {
            if (r.rate == rate) {
                fossil_call(fossil_fn::set_rate, r.param);
                return;
            }
        }
        return;
    }
    // Outside what the divisor can give, the rate stays as it is.
    if (rate < 1 || rate > int32_t(uart::base_rate_bps)) return;
    // Below 2 bit/s the quotient passes 65535: the slowest divisor, 65536, is written as 0.
    uint32_t quotient = uart::base_rate_bps / uint32_t(rate);
    uint16_t divisor = quotient > 0xFFFF ? 0 : uint16_t(quotient);
    pc::disable();
    uint8_t lcr = in_reg(uart::lcr);
    out_reg(uart::lcr, uint8_t(lcr | uart::lcr_dlab));
    out_reg(uart::data, uint8_t(divisor & 0xFF));
    out_reg(uart::ier, uint8_t(divisor >> 8));
    out_reg(uart::lcr, lcr);
    pc::enable();
}

void com_set_line(int data_bits, int parity, int stop_bits) {
    if (use_fossil() || !com.open) return;
    if (data_bits < 5 || data_bits > 8 || parity < 0 || parity > 2 || stop_bits < 1 ||
        stop_bits > 2)
        return;
    uint8_t v = uint8_t(data_bits - 5);
    if (stop_bits == 2) v |= uart::lcr_two_stop;
    if (parity == 1) v |= uart::lcr_even_parity;
    if (parity == 2) v |= uart::lcr_odd_parity;
    pc::disable();
    out_reg(uart::lcr, v);
    pc::enable();
}

void com_configure(int32_t rate, int data_bits, int parity, int stop_bits) {
    if (!com.open) return;
    com_set_baud(rate);
    com_set_line(data_bits, parity, stop_bits);
}

int com_getc() {
    if (!kit::session_is_remote() || !com.open) return 0;
    if (use_fossil()) {
        pc::Regs r{};
        r.h.ah = fossil_fn::receive;
        r.x.dx = uint16_t(DoorSession.com_port - 1);
        pc::int86(int_fossil, &r, &r);
        return (r.h.ah & fossil_fn::ah_no_char) ? 0 : r.h.al;
    }
    return ring_get();
}

int com_putc(int ch) {
    if (!kit::session_is_remote() || !com.open) return ch;
    if (use_fossil()) {
        fossil_call(fossil_fn::send, uint8_t(ch));
        return ch;
    }
    return uart_putc(ch);
}

void com_send_string(const char* text) {
    for (; *text; ++text) com_putc(static_cast<unsigned char>(*text));
}

int com_send_block(const char* bytes, int count) {
    if (count <= 0) return 0;
    if (!kit::session_is_remote() || !com.open) return count;
    const auto* run = reinterpret_cast<const uint8_t*>(bytes);
    return use_fossil() ? fossil_send_run(run, count) : uart_send_run(run, count);
}

int com_char_ready() {
    if (!kit::session_is_remote() || !com.open) return 0;
    if (use_fossil()) return (fossil_call(fossil_fn::status) >> 8) & fossil_fn::ah_data_waiting;
    return com.write_index != com.read_index;
}

int com_carrier() {
    if (!kit::session_is_remote() || !com.open) return 1;
    if (use_fossil()) return (fossil_call(fossil_fn::status) & fossil_fn::al_carrier) ? 1 : 0;
    return (read_msr() & uart::msr_dcd) ? 1 : 0;
}

void com_set_dtr(int on) {
    if (!kit::session_is_remote() || !com.open) return;
    if (use_fossil()) {
        fossil_call(fossil_fn::dtr, on ? 1 : 0);
        return;
    }
    uint8_t mcr = in_reg(uart::mcr);
    out_reg(uart::mcr, on ? uint8_t(mcr | uart::mcr_dtr) : uint8_t(mcr & ~uart::mcr_dtr));
}

int com_wait_char(int seconds) {
    int64_t start = pc::clock_ms();
    do {
        if (!com_carrier()) pc::exit(0);
        if (com_char_ready()) return com_getc();
    } while (double(pc::clock_ms() - start) / 1000.0 < seconds);
    return -1;
}

void kit::modem_send_string(const char* text) {
    if (!kit::session_is_remote()) return;
    for (const char* p = text; *p; ++p) {
        if (*p == '~') {
            pc::delay(500);
            continue;
        }
        if (*p == '^') {
            if (p[1] == '\0') {
                pc::delay(50);
                break;
            }
            ++p;
            com_putc((static_cast<unsigned char>(*p) - 64) & 0xFF);
        } else {
            com_putc(static_cast<unsigned char>(*p));
        }
        pc::delay(50);
    }
}

void door_hangup() {
    if (!kit::session_is_remote() || !com_carrier()) return;
    auto wait_drop = [] {
        int64_t start = pc::clock_ms();
        while (double(pc::clock_ms() - start) / 1000.0 < 10.0 && com_carrier()) {
        }
    };
    com_set_dtr(0);
    wait_drop();
    com_set_dtr(1);
    if (!com_carrier()) return;
    kit::modem_send_string("~~~+++~~~ATH0^M");
    wait_drop();
}

void com_close() {
    if (!com.open) return;
    com.open = 0;
    if (use_fossil()) {
        fossil_call(fossil_fn::deinit);
        return;
    }
    write_fifo_control(0);
    pc::disable();
    uint16_t mask_port = uint16_t(com.pic_command + 1);
    pc::outp(mask_port, uint8_t(pc::inp(mask_port) | com.mask_bit));
    out_reg(uart::ier, 0);
    out_reg(uart::mcr, uint8_t(in_reg(uart::mcr) & ~uart::mcr_out2));
    dos_setvect(com.vector, com.old_vector);
    pc::enable();
    out_reg(uart::mcr, uint8_t(in_reg(uart::mcr) & ~uart::mcr_rts));
}
