#pragma once
// The two 8259A interrupt controllers of an AT: the master at 20h/21h with
// vectors 08h-0Fh, the slave at A0h/A1h with vectors 70h-77h, cascaded on
// the master's IRQ 2. Request lines are level-sensitive here: a device holds
// its line while it wants service, so a handler that leaves work behind is
// called again after its end of interrupt instead of losing the request.
#include <cstdint>

namespace pc::devices {

namespace pic {
constexpr uint16_t master_command = 0x20;
constexpr uint16_t master_data = 0x21;
constexpr uint16_t slave_command = 0xA0;
constexpr uint16_t slave_data = 0xA1;
constexpr uint8_t master_vector_base = 0x08;
constexpr uint8_t slave_vector_base = 0x70;
constexpr int cascade_line = 2;

// OCW2 (command port, bits 4-3 = 00).
constexpr uint8_t ocw2_eoi = 0x20;
constexpr uint8_t ocw2_specific = 0x40;
constexpr uint8_t ocw2_level_mask = 0x07;
// OCW3 (command port, bits 4-3 = 01): read IRR or ISR at the next command-port read.
constexpr uint8_t ocw3_marker = 0x08;
constexpr uint8_t ocw3_read_register = 0x02;
constexpr uint8_t ocw3_read_isr = 0x01;
// ICW1 (command port, bit 4 set): starts an initialisation sequence.
constexpr uint8_t icw1_marker = 0x10;
constexpr uint8_t icw1_needs_icw4 = 0x01;
constexpr uint8_t icw1_single = 0x02;

// Masks the BIOS leaves: timer, keyboard, cascade and floppy on.
constexpr uint8_t boot_master_imr = 0xB8;
constexpr uint8_t boot_slave_imr = 0xFF;
}  // namespace pic

// One 8259A: interrupt mask, request and in-service registers.
struct Pic8259 {
    uint8_t imr = 0xFF;
    uint8_t irr = 0;  // request lines as the devices hold them
    uint8_t isr = 0;
    uint8_t vector_base = 0;
    bool read_isr = false;  // OCW3 choice for command-port reads
    int init_step = 0;      // 0: operating; 1-3: waiting for ICW2-ICW4
    bool expect_icw4 = false;
    bool single = false;

    // The highest-priority line (0 first) that is requested, unmasked and not
    // held back by a line in service at the same or higher priority; -1 if none.
    int pending() const;
    // Non-specific EOI: clears the highest-priority in-service bit.
    void end_of_interrupt();
    uint8_t read_command() const { return read_isr ? isr : irr; }
    void write_command(uint8_t v);
    uint8_t read_data() const { return imr; }
    void write_data(uint8_t v);
};

// The master and slave pair with the cascade between them.
class InterruptControllers {
public:
    InterruptControllers();
    Pic8259 master;
    Pic8259 slave;

    // A device holds (or lets go of) IRQ line 0-15.
    void set_line(int irq, bool level);
    // The vector of the interrupt to run next, marked in service; -1 when none.
    int acknowledge();
    // Without acknowledging: is an interrupt waiting for the processor?
    bool has_pending() const;

    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t value);

    // IRQ n -> vector n+8 for 0-7, n+68h for 8-15.
    static constexpr int vector_for(int irq) {
        return irq < 8 ? pic::master_vector_base + irq : pic::slave_vector_base + (irq - 8);
    }

private:
    void update_cascade();
};

}  // namespace pc::devices
