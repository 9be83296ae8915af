/*
 * Connects the UARTs, the interrupt controllers and an optional FOSSIL to the machine's ports, INT
 * 14h and device pump. The port handlers pass register accesses on to the chips and set irq_dirty
 * when a request may have moved. pump() then brings in peer input, copies the UART outputs to the
 * controllers and runs handlers until nothing is pending, interrupts are disabled or the bound is
 * reached. install_serial() has to come before the other functions that look the hardware up
 * through serial(), which aborts without it.
 */
#include "pc/models/devices/serial_hardware.h"

#include <cstdio>
#include <cstdlib>

namespace pc::devices {

namespace {

// Interrupts delivered per entry point at most: a handler that never clears
// its source cannot hold the program forever.
constexpr int max_deliveries = 64;

// UARTs may share an IRQ, as COM1 and COM3 do with IRQ 4, so their outputs are combined before the
// line is set; setting it per chip would let an idle one cancel the other's request. An IRQ with
// no wired UART is skipped and its irr bit left alone.
void drive_irq_lines(SerialHardware& hw) {
    std::array<bool, 16> level{};
    std::array<bool, 16> used{};
    for (const Uart& u : hw.uarts) {
        if (u.irq < 0 || u.irq > 15 || !u.wired()) continue;
        used[size_t(u.irq)] = true;
        if (u.irq_line()) level[size_t(u.irq)] = true;
    }
    for (int irq = 0; irq < 16; ++irq) {
        if (!used[size_t(irq)]) continue;
        const Pic8259& p = irq < 8 ? hw.pics.master : hw.pics.slave;
        bool held = p.irr & (1u << (irq & 7));
        if (held != level[size_t(irq)]) hw.pics.set_line(irq, level[size_t(irq)]);
    }
}

// The port handlers. A register access marks the request lines for a fresh
// look only when it changed the chip's interrupt output.
uint8_t uart_read(void* device, uint16_t off) {
    auto& p = *static_cast<UartPort*>(device);
    Uart* u = p.uart;
    // Sampled before the access, because reading RBR, IIR, LSR or MSR can itself clear the
    // interrupt source.
    bool level = u->irq_line();
    StatusRead status = StatusRead::none;
    int waiting = u->rx_count();
    uint8_t v = u->read(off, p.machine->cpu.in_isr(), status);
    if (u->irq_line() != level) p.hardware->irq_dirty = true;
    // A smaller count means that the program really took a byte; rereading RBR while it is empty
    // does not count as input.
    if (u->rx_count() < waiting) p.machine->note_input(waiting - u->rx_count());
    if (status == StatusRead::modem_status)
        p.machine->empty_line_poll(Poll::modem_status, u->dcd());
    if (status == StatusRead::line_status) p.machine->empty_line_poll(Poll::line_status, u->dcd());
    return v;
}

void uart_write(void* device, uint16_t off, uint8_t v) {
    auto& p = *static_cast<UartPort*>(device);
    Uart* u = p.uart;
    bool level = u->irq_line();
    p.machine->note_activity();
    u->write(off, v);
    // MCR also gates the output (OUT2) and may loop the chip on itself.
    if (u->irq_line() != level || off == uart_reg::mcr) p.hardware->irq_dirty = true;
}

void uart_write_string(void* device, uint16_t off, const uint8_t* bytes, size_t n) {
    auto& p = *static_cast<UartPort*>(device);
    Uart* u = p.uart;
    // One comparison around the whole string is enough, since drive_irq_lines() looks at the level
    // the chip ends up with.
    bool level = u->irq_line();
    p.machine->note_activity();
    u->write_string(off, bytes, n);
    if (u->irq_line() != level || off == uart_reg::mcr) p.hardware->irq_dirty = true;
}

uint8_t pic_read(void* device, uint16_t off) {
    auto& p = *static_cast<PicPort*>(device);
    return p.hardware->pics.read(uint16_t(p.base + off));
}

void pic_write(void* device, uint16_t off, uint8_t v) {
    auto& p = *static_cast<PicPort*>(device);
    // An EOI or an unmask can release a waiting request although no UART output changed.
    p.hardware->irq_dirty = true;
    p.machine->note_activity();
    p.hardware->pics.write(uint16_t(p.base + off), v);
}

}  // namespace

void SerialHardware::pump(bool paced, int64_t now_ns) {
    if (paced) {
        if (fossil) fossil->pump(now_ns);
        for (Uart& u : uarts) {
            int before = u.rx_count();
            bool level = u.irq_line();
            u.pump();
            if (u.rx_count() > before) machine.note_activity();  // bytes came for the program
            if (u.irq_line() != level) irq_dirty = true;
        }
    }
    if (!irq_dirty) return;
    // Cleared before the loop, so that a mark set by a handler's own port accesses is not wiped
    // afterwards.
    irq_dirty = false;
    for (int n = 0; n < max_deliveries; ++n) {
        // Read afresh each round: a handler that emptied its chip has dropped the request, one
        // that left work behind still holds it.
        drive_irq_lines(*this);
        if (!pics.has_pending()) return;
        // Has to precede acknowledge(), which would mark the line in service and block it with no
        // handler run to send the EOI.
        if (!machine.cpu.interrupts_enabled()) {
            irq_dirty = true;  // delivered once the flag allows
            return;
        }
        int vector = pics.acknowledge();
        if (vector < 0) return;
        machine.cpu.hardware_interrupt(vector);
        // With the FIFO off a chip holds one byte, so three waiting bytes can reach the program
        // within one pump, one per delivery.
        for (Uart& u : uarts) u.refill();
    }
}

void install_serial(Machine& m) {
    // The port map and the pump keep raw pointers into this object, so it must stay in place while
    // they are in use.
    SerialHardware& hw = m.fit(std::make_unique<SerialHardware>(m));
    for (size_t i = 0; i < com_ports.size(); ++i) {
        Uart* u = &hw.uarts[i];
        int irq = m.config.com[i].irq;
        // A configured value of 0 or below selects the port's standard IRQ.
        u->irq = irq > 0 ? irq : com_ports[i].standard_irq;
        hw.uart_ports[i] = UartPort{u, &m, &hw};
        m.ports.map(PortRange{com_ports[i].base, uart_reg::count, &hw.uart_ports[i], uart_read,
                              uart_write, uart_write_string});
    }
    for (size_t i = 0; i < 2; ++i) {
        uint16_t base = i == 0 ? pic::master_command : pic::slave_command;
        hw.pic_ports[i] = PicPort{base, &m, &hw};
        m.ports.map(PortRange{base, 2, &hw.pic_ports[i], pic_read, pic_write});
    }
    if (m.config.fossil) install_fossil(m);
    m.set_device_pump(&hw);
}

void install_fossil(Machine& m) {
    SerialHardware& hw = serial(m);
    // A second call keeps the resident driver along with its buffer and peer.
    if (hw.fossil) return;
    hw.fossil = std::make_unique<Fossil>(m);
    Fossil* f = hw.fossil.get();
    m.cpu.set_vector(0x14, m.cpu.install([f](Regs& r) { f->service(r); }, Fossil::code()));
}

SerialHardware& serial(Machine& m) {
    SerialHardware* hw = m.find<SerialHardware>();
    if (!hw) {
        std::fprintf(stderr, "stand-in PC: the machine has no serial hardware\n");
        std::abort();
    }
    return *hw;
}

// The peer is borrowed, not owned: whoever attaches it must keep it alive while the chip can use
// it. An index outside 0-3 is ignored.
void attach_com_peer(Machine& m, int index, SerialPeer* peer) {
    if (index < 0 || index > 3) return;
    serial(m).uarts[size_t(index)].line = peer;
}

void attach_fossil_peer(Machine& m, SerialPeer* peer) {
    SerialHardware& hw = serial(m);
    // Without a resident FOSSIL the peer is dropped silently, so install_fossil() has to come
    // first.
    if (hw.fossil) hw.fossil->line = peer;
}

}  // namespace pc::devices
