/*
 * Interrupts are dispatched by reading a far pointer from the vector table in emulated memory and
 * turning it back into an index into handlers_. Installing reserves a 16-byte stub but leaves the
 * vectors alone, so the returned address takes effect only once set_vector stores it. A vector
 * that leads to no stub runs nothing.
 */
#include "pc/core/cpu.h"

#include <cstdio>
#include <cstdlib>

#include "pc/core/trace.h"

namespace pc {

namespace {
constexpr uint8_t op_iret = 0xCF;
constexpr uint16_t stub_size = 16;
constexpr uint16_t first_offset = 0x1000;
}  // namespace

Cpu::Cpu(Memory& memory) : memory_(memory) {
    memory_.write8(linear(code_segment, iret_offset), op_iret);
    for (int n = 0; n < 256; ++n) set_vector(n, FarPtr{code_segment, iret_offset});
}

FarPtr Cpu::vector(int number) const {
    uint32_t a = uint32_t(number & 0xFF) * 4;
    return FarPtr{memory_.read16(a + 2), memory_.read16(a)};
}

void Cpu::set_vector(int number, FarPtr handler) {
    uint32_t a = uint32_t(number & 0xFF) * 4;
    memory_.write16(a, handler.off);
    memory_.write16(a + 2, handler.seg);
}

FarPtr Cpu::install(Service service, std::span<const uint8_t> code) {
    // The last stub can start at FF40h and ends at FF4Fh, below the shared IRET at FF53h.
    if (code.size() > stub_size || next_offset_ >= iret_offset - stub_size) {
        std::fprintf(stderr, "stand-in PC: no room for another handler\n");
        std::abort();
    }
    FarPtr at{code_segment, next_offset_};
    next_offset_ = uint16_t(next_offset_ + stub_size);
    for (size_t i = 0; i < code.size(); ++i)
        memory_.write8(linear(at.seg, uint16_t(at.off + i)), code[i]);
    if (code.empty()) memory_.write8(linear(at.seg, at.off), op_iret);
    handlers_.push_back(Handler{std::move(service), nullptr, at});
    return at;
}

FarPtr Cpu::install(Isr isr) {
    // The same routine installed twice keeps one address, as a real one would.
    for (const Handler& h : handlers_)
        if (h.isr == isr) return h.at;
    // The empty Service makes dispatch fall through to isr, set on the entry just appended.
    FarPtr at = install(Service{});
    handlers_.back().isr = isr;
    return at;
}

const Cpu::Handler* Cpu::handler_at(FarPtr p) const {
    uint32_t first = linear(code_segment, first_offset);
    uint32_t addr = linear(p.seg, p.off);
    // Linear addresses are compared, so F100:0010 also finds handler 1. The default IRET lies 3
    // bytes past a stub boundary and gives null.
    if (addr < first || (addr - first) % stub_size != 0) return nullptr;
    size_t k = (addr - first) / stub_size;
    return k < handlers_.size() ? &handlers_[k] : nullptr;
}

void Cpu::software_interrupt(int number, Regs& regs) {
    const Handler* h = handler_at(vector(number));
    PC_TRACE(Topic::interrupts, "int %02Xh ax=%04Xh %s", number & 0xFF, regs.x.ax,
             h ? "" : "(no handler)");
    if (!h) return;
    if (h->service) {
        h->service(regs);
    } else if (h->isr) {
        // Only an Isr raises the depth; a service called by INT leaves IRQs deliverable.
        ++isr_depth_;
        h->isr();
        --isr_depth_;
    }
}

bool Cpu::hardware_interrupt(int number) {
    if (!interrupts_enabled()) return false;
    const Handler* h = handler_at(vector(number));
    PC_TRACE(Topic::interrupts, "irq vector %02Xh%s", number & 0xFF, h ? "" : " (no handler)");
    // With no handler the IRQ still counts as delivered.
    if (!h) return true;
    ++isr_depth_;
    if (h->isr) {
        h->isr();
    } else if (h->service) {
        Regs r{};
        h->service(r);
    }
    --isr_depth_;
    return true;
}

}  // namespace pc
