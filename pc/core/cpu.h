#pragma once
// The processor as the program sees it: registers for interrupt calls, the
// interrupt vector table at 0000:0000, the interrupt flag, and handlers.
// Handlers are C++ functions placed at addresses in a code segment of the
// stand-in's own, so a vector is an ordinary far pointer that can be saved,
// compared and put back, and the bytes at a handler can be read like code.
#include <cstdint>
#include <deque>
#include <functional>
#include <span>

#include "pc/core/memory.h"
#include "pc/core/types.h"

namespace pc {

// Carry and zero flag bits of Regs::flags.
namespace flag {
constexpr uint16_t carry = 0x0001;
constexpr uint16_t zero = 0x0040;
}  // namespace flag

// A software interrupt service (BIOS, DOS, a resident driver).
using Service = std::function<void(Regs&)>;

class Memory;

class Cpu {
public:
    static constexpr uint16_t code_segment = 0xF000;
    static constexpr uint16_t iret_offset = 0xFF53;  // a handler that does nothing

    explicit Cpu(Memory& memory);

    FarPtr vector(int number) const;
    void set_vector(int number, FarPtr handler);
    // Places a service at a new code address; the bytes of `code` are written
    // there (a resident driver's signature lives at a fixed offset in it).
    FarPtr install(Service service, std::span<const uint8_t> code = {});
    FarPtr install(Isr isr);

    // INT n from the program: runs whatever the vector points at.
    void software_interrupt(int number, Regs& regs);
    // An IRQ delivered by the interrupt controller; runs the handler with the
    // interrupt flag clear, as the processor does. False when it cannot run now.
    bool hardware_interrupt(int number);

    bool interrupts_enabled() const { return if_flag_ && isr_depth_ == 0; }
    void set_interrupt_flag(bool on) { if_flag_ = on; }
    bool in_isr() const { return isr_depth_ > 0; }

    // Segment registers of the interrupt call in progress.
    SegRegs sregs{};

private:
    struct Handler {
        Service service;
        Isr isr = nullptr;
        FarPtr at;
    };
    const Handler* handler_at(FarPtr p) const;

    Memory& memory_;
    // Handler k sits at code_segment:1000h + k * 16; a deque keeps a running
    // handler in place when another is installed meanwhile.
    std::deque<Handler> handlers_;
    uint16_t next_offset_ = 0x1000;  // first_offset in cpu.cpp
    bool if_flag_ = true;
    int isr_depth_ = 0;
};

}  // namespace pc
