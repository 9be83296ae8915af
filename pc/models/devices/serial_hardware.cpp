#include "pc/models/devices/serial_hardware.h"

#include "pc/core/machine.h"
#include "pc/core/pc.h"
#include "pc/host/line/line.h"
#include "pc/host/process/signals.h"
#include "pc/models/bios/keyboard.h"

namespace pc::devices {

namespace {

// Interrupts delivered per entry point at most: a handler that never clears
// its source cannot hold the program forever.
constexpr int max_deliveries = 64;

void drive_irq_lines(Hardware& hw) {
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
    bool level = u->irq_line();
    StatusRead status = StatusRead::none;
    int waiting = u->rx_count;
    uint8_t v = u->read(off, p.machine->cpu.in_isr(), status);
    if (u->irq_line() != level) p.hardware->irq_dirty = true;
    if (u->rx_count < waiting) p.machine->note_input(waiting - u->rx_count);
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
    p.hardware->irq_dirty = true;
    p.machine->note_activity();
    p.hardware->pics.write(uint16_t(p.base + off), v);
}

}  // namespace

Hardware::Hardware() = default;
Hardware::~Hardware() = default;

Hardware& hardware(Machine& m) { return *m.hardware; }

void pump(Machine& m) {
    Hardware& hw = *m.hardware;
    if (hw.wait_seen || (++hw.entries & 31) == 0) {
        hw.wait_seen = false;
        int64_t now = m.clock.monotonic_ns();
        for (auto& line : hw.com_lines)
            if (line && line->is_open()) line->pump(now);
        if (hw.fossil) hw.fossil->pump(now);
        for (Uart& u : hw.uarts) {
            int before = u.rx_count;
            bool level = u.irq_line();
            u.pump();
            if (u.rx_count > before) m.note_activity();  // bytes came for the program
            if (u.irq_line() != level) hw.irq_dirty = true;
        }
    }
    if (!hw.irq_dirty) return;
    hw.irq_dirty = false;
    for (int n = 0; n < max_deliveries; ++n) {
        drive_irq_lines(hw);
        if (!hw.pics.has_pending()) return;
        if (!m.cpu.interrupts_enabled()) {
            hw.irq_dirty = true;  // delivered once the flag allows
            return;
        }
        int vector = hw.pics.acknowledge();
        if (vector < 0) return;
        m.cpu.hardware_interrupt(vector);
        for (Uart& u : hw.uarts) u.refill();
    }
}

void install_hardware(Machine& m) {
    m.hardware = std::make_shared<Hardware>();
    Hardware* hw = m.hardware.get();
    Machine* mp = &m;

    for (size_t i = 0; i < com_ports.size(); ++i) {
        Uart* u = &hw->uarts[i];
        int irq = m.config.com[i].irq;
        u->irq = irq > 0 ? irq : com_ports[i].standard_irq;
        hw->uart_ports[i] = UartPort{u, mp, hw};
        m.ports.map(PortRange{com_ports[i].base, uart_reg::count, &hw->uart_ports[i], uart_read,
                              uart_write, uart_write_string});
    }
    for (size_t i = 0; i < 2; ++i) {
        uint16_t base = i == 0 ? pic::master_command : pic::slave_command;
        hw->pic_ports[i] = PicPort{base, mp, hw};
        m.ports.map(PortRange{base, 2, &hw->pic_ports[i], pic_read, pic_write});
    }
    if (m.config.fossil) {
        hw->fossil = std::make_unique<Fossil>(m);
        Fossil* f = hw->fossil.get();
        m.cpu.set_vector(0x14, m.cpu.install([f](Regs& r) { f->service(r); }, Fossil::code()));
    }

    m.device_pump = pump;
    m.flush_hooks.push_back([hw] {
        for (auto& line : hw->com_lines)
            if (line) line->flush();
        if (hw->fossil_line) hw->fossil_line->flush();
    });
    m.wait_fds.push_back([hw](std::vector<pollfd>& fds) {
        hw->wait_seen = true;
        for (auto& line : hw->com_lines)
            if (line) line->add_wait_fds(fds);
        if (hw->fossil_line) hw->fossil_line->add_wait_fds(fds);
    });
    m.woke_hooks.push_back([hw, mp](const std::vector<pollfd>& fds) {
        int64_t now = mp->clock.monotonic_ns();
        for (auto& line : hw->com_lines)
            if (line) line->after_wait(fds, now);
        if (hw->fossil_line) hw->fossil_line->after_wait(fds, now);
    });
}

namespace {

constexpr uint16_t key_f9 = 0x4300;

// A listener's wait for its caller: the console stays drawn and its keys are
// read (and not kept for the caller); a hang-up signal, F9 or the bound ends it.
bool wait_for_caller(Machine& m, int fd, int bound_s, const std::string& where) {
    std::string text = "Waiting for a caller on " + where + "\r\n";
    m.console->write(text.data(), text.size());
    int64_t deadline_ns = m.elapsed_ns() + int64_t{bound_s} * 1'000'000'000;
    for (;;) {
        if (host::end_signalled()) return false;
        if (bound_s > 0 && m.elapsed_ns() >= deadline_ns) return false;
        for (auto& hook : m.flush_hooks) hook();
        std::vector<pollfd> fds{pollfd{fd, POLLIN, 0}};
        for (auto& add : m.wait_fds) add(fds);
        m.clock.wait(fds.data(), fds.size(), Machine::tick_ms);
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) return true;
        m.entry_point();
        while (!m.keys->empty())
            if (m.keys->pop() == key_f9) return false;
    }
}

// The sysop learns on the console why a caller's line cannot be opened, and
// the program ends there: status 1, or 0 when no caller came to a listener.
void report_to_console(Machine& m, host::Line& line) {
    Machine* mp = &m;
    host::Line* lp = &line;
    line.report = [mp, lp](const std::string& why) {
        std::string text = why + "\r\n";
        mp->console->write(text.data(), text.size());
        pc::exit(lp->no_caller() ? 0 : 1);
    };
    line.caller_wait = [mp](int fd, int bound_s, const std::string& where) {
        return wait_for_caller(*mp, fd, bound_s, where);
    };
}
}  // namespace

void attach_com_line(Machine& m, int index, std::unique_ptr<host::Line> line) {
    Hardware& hw = hardware(m);
    if (index < 0 || index > 3) return;
    report_to_console(m, *line);
    for (int fd : line->fds()) m.line_fds.push_back(fd);
    hw.com_lines[size_t(index)] = std::move(line);
    hw.uarts[size_t(index)].line = hw.com_lines[size_t(index)].get();
}

void attach_fossil_line(Machine& m, std::unique_ptr<host::Line> line) {
    Hardware& hw = hardware(m);
    report_to_console(m, *line);
    for (int fd : line->fds()) m.line_fds.push_back(fd);
    hw.fossil_line = std::move(line);
    if (hw.fossil) hw.fossil->line = hw.fossil_line.get();
}

void close_lines(Machine& m) {
    Hardware& hw = hardware(m);
    for (auto& line : hw.com_lines)
        if (line) line->close();
    if (hw.fossil_line) hw.fossil_line->close();
}

}  // namespace pc::devices
