/*
 * Carries the program's calls to the current machine, which each function fetches anew through
 * machine(). Interrupt calls, port access and memory reads pass entry_point() before they touch
 * the CPU, the bus or memory, and the reads then announce their range with before_read(). Memory
 * writes call note_activity() instead. Segment and offset become a linear address here, so Memory
 * sees no segments. Console, exit and handed-line calls are passed on with little more than
 * formatting or a check for null.
 */
#include "pc/core/pc.h"

#include "pc/core/machine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace pc {

// The registers are worked on in a local copy and stored at the end, so in and out may be the same
// object. Segment registers are not loaded here: the call finds those already in the CPU.
uint16_t int86(int number, const Regs* in, Regs* out) {
    Machine& m = machine();
    m.entry_point();
    Regs r = *in;
    m.cpu.software_interrupt(number, r);
    *out = r;
    return r.x.ax;
}

uint16_t int86x(int number, const Regs* in, Regs* out, SegRegs* segs) {
    Machine& m = machine();
    m.entry_point();
    Regs r = *in;
    // Loaded after the entry point and directly before the interrupt; the values the call leaves
    // go back to the caller through the same pointer.
    m.cpu.sregs = *segs;
    m.cpu.software_interrupt(number, r);
    *segs = m.cpu.sregs;
    *out = r;
    return r.x.ax;
}

FarPtr getvect(int number) { return machine().cpu.vector(number); }
void setvect(int number, FarPtr handler) { machine().cpu.set_vector(number, handler); }
// A plain function has no far address, so install() supplies the value that goes into the vector.
void setvect(int number, Isr isr) {
    Cpu& cpu = machine().cpu;
    cpu.set_vector(number, cpu.install(isr));
}

void disable() { machine().cpu.set_interrupt_flag(false); }
// The flag goes on before the entry point, so that the entry point already runs with interrupts
// enabled; disable() needs none.
void enable() {
    Machine& m = machine();
    m.cpu.set_interrupt_flag(true);
    m.entry_point();
}

uint8_t inp(uint16_t port) {
    Machine& m = machine();
    m.entry_point();
    return m.ports.in(port);
}

void outp(uint16_t port, uint8_t value) {
    Machine& m = machine();
    m.entry_point();
    m.ports.out(port, value);
    m.entry_point();
}

// The entry points stand around the whole string, not between its bytes, where n calls of outp
// would pass two for each byte.
void outsb(uint16_t port, const uint8_t* bytes, size_t n) {
    Machine& m = machine();
    m.entry_point();
    m.ports.out_string(port, bytes, n);
    m.entry_point();
}

uint8_t peekb(uint16_t seg, uint16_t off) {
    Machine& m = machine();
    m.entry_point();
    m.before_read(linear(seg, off), 1);
    return m.memory.read8(linear(seg, off));
}

// A write to machine memory (the screen above all) is something done: the
// polls after it are fresh looks.
void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
    Machine& m = machine();
    m.note_activity();
    m.memory.write8(linear(seg, off), value);
}

// The second byte's offset wraps within the segment: 1000h:FFFFh takes its low byte from 1FFFFh
// and its high byte from 10000h. Memory::read16 would go on to 20000h, so it cannot be used here.
uint16_t peek(uint16_t seg, uint16_t off) {
    Machine& m = machine();
    m.entry_point();
    m.before_read(linear(seg, off), 2);
    return uint16_t(m.memory.read8(linear(seg, off)) |
                    m.memory.read8(linear(seg, uint16_t(off + 1))) << 8);
}

// Low byte first, with the same offset wrap as peek.
void poke(uint16_t seg, uint16_t off, uint16_t value) {
    Machine& m = machine();
    m.note_activity();
    m.memory.write8(linear(seg, off), uint8_t(value));
    m.memory.write8(linear(seg, uint16_t(off + 1)), uint8_t(value >> 8));
}

// Only the start addresses are formed from segment and offset; from there the n bytes run on
// linearly and wrap at 1 MiB, not at the end of a segment.
void movedata(uint16_t src_seg, uint16_t src_off, uint16_t dst_seg, uint16_t dst_off, size_t n) {
    machine().note_activity();
    machine().before_read(linear(src_seg, src_off), n);
    machine().memory.move(linear(dst_seg, dst_off), linear(src_seg, src_off), n);
}

void poke_block(uint16_t seg, uint16_t off, const void* src, size_t n) {
    machine().note_activity();
    machine().memory.write_block(linear(seg, off), src, n);
}

void peek_block(uint16_t seg, uint16_t off, void* dst, size_t n) {
    Machine& m = machine();
    m.entry_point();
    m.before_read(linear(seg, off), n);
    m.memory.read_block(linear(seg, off), dst, n);
}

void delay(unsigned ms) { machine().delay(int(ms)); }

int64_t clock_ms() {
    Machine& m = machine();
    m.entry_point();
    return m.elapsed_ns() / 1'000'000;
}

bool atexit(ExitHandler handler) { return machine().add_exit_handler(handler); }

void exit(int status) { machine().exit(status); }

void con_write(const char* data, size_t size) { machine().console().write(data, size); }

int con_printf(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return n;
    // vsnprintf returns the full length even when the text was cut: 1500 characters write 1023
    // here, yet 1500 is returned.
    con_write(buf, std::min(size_t(n), sizeof buf - 1));
    return n;
}

bool con_gets(char* buf, size_t size) { return machine().console().read_line(buf, size); }

void console_suspend() { machine().console().suspend(); }
void console_resume() { machine().console().resume(); }
int console_fd() { return machine().console().terminal_fd(); }

void set_node_status_source(void (*source)(NodeStatus& status)) {
    machine().set_node_status_source(source);
}

bool takes_handed_line(int port) {
    HandedLines* l = machine().handed_lines();
    return l && l->takes(port);
}

bool take_handed_line(HandedLine kind, int fd, char* why, size_t why_size) {
    HandedLines* l = machine().handed_lines();
    // This reason stands when there is no HandedLines object; otherwise take() can replace it.
    std::string reason = "the machine takes no line handed over";
    bool taken = l && l->take(kind, fd, reason);
    if (!taken && why && why_size > 0) std::snprintf(why, why_size, "%s", reason.c_str());
    return taken;
}

void start_up_error(const char* what, const char* why) {
    Machine& m = machine();
    const std::string& program = m.config.program_name;
    // Without a program name the text starts at what, with no stray colon before it.
    std::string text = program.empty() ? "" : program + ": ";
    text = text + what + ": " + why + "\n";
    m.console().write(text.data(), text.size());
    m.exit(1);
}

void set_call_outcome(const char* outcome) { machine().set_call_outcome(outcome); }

void halt_idle() {
    // HLT with interrupts on sleeps until the next interrupt: at most a tick.
    machine().empty_poll(Poll::halt);
}

DosTime dos_time() { return machine().dos_time(); }

}  // namespace pc
