/*
 * Picks the next interrupt for the processor out of the levels that devices hold and the state
 * that programs write. set_line() copies a device's level into irr, acknowledge() moves the winner
 * into isr and returns its vector, and an EOI command frees that level again. The slave reaches
 * the processor through the master's cascade line, so update_cascade() has to follow whatever
 * changes what the slave has pending.
 */
#include "pc/models/devices/pic.h"

namespace pc::devices {

int Pic8259::pending() const {
    // Masking hides a request without dropping it from irr, so it counts again after unmasking if
    // the device still holds the line.
    uint8_t want = uint8_t(irr & ~imr);
    for (int line = 0; line < 8; ++line) {
        uint8_t bit = uint8_t(1u << line);
        if (isr & bit) return -1;  // a line at this priority or higher is in service
        if (want & bit) return line;
    }
    return -1;
}

void Pic8259::end_of_interrupt() {
    for (int line = 0; line < 8; ++line) {
        uint8_t bit = uint8_t(1u << line);
        if (isr & bit) {
            isr = uint8_t(isr & ~bit);
            return;
        }
    }
}

void Pic8259::write_command(uint8_t v) {
    // Bit 4 has to be tested first: 19h also has the OCW3 bit set and would otherwise be taken for
    // a register select. irr stays as it is, since it mirrors the levels the devices hold.
    if (v & pic::icw1_marker) {
        // ICW1: a new initialisation; masks clear as on the chip.
        imr = 0;
        isr = 0;
        read_isr = false;
        expect_icw4 = v & pic::icw1_needs_icw4;
        single = v & pic::icw1_single;
        init_step = 1;
        return;
    }
    if (v & pic::ocw3_marker) {
        if (v & pic::ocw3_read_register) read_isr = v & pic::ocw3_read_isr;
        return;
    }
    if ((v & pic::ocw2_eoi) == 0) return;  // rotation commands without EOI: not modelled
    if (v & pic::ocw2_specific) {
        // For example, 62h ends level 2 whatever else is in service.
        isr = uint8_t(isr & ~(1u << (v & pic::ocw2_level_mask)));
    } else {
        end_of_interrupt();
    }
}

void Pic8259::write_data(uint8_t v) {
    switch (init_step) {
        case 0:
            imr = v;  // OCW1
            return;
        case 1:  // ICW2: vector base
            vector_base = uint8_t(v & 0xF8);
            // After ICW1 = 11h the steps run 1, 2, 3, 0; with the single bit set, ICW3 is skipped.
            // Until step 0 is reached, data writes do not touch the mask.
            init_step = single ? (expect_icw4 ? 3 : 0) : 2;
            return;
        case 2:  // ICW3: cascade wiring (fixed on an AT)
            init_step = expect_icw4 ? 3 : 0;
            return;
        default:  // ICW4: mode bits (8086 mode, normal EOI)
            init_step = 0;
            return;
    }
}

InterruptControllers::InterruptControllers() {
    master.imr = pic::boot_master_imr;
    master.vector_base = pic::master_vector_base;
    slave.imr = pic::boot_slave_imr;
    slave.vector_base = pic::slave_vector_base;
}

void InterruptControllers::set_line(int irq, bool level) {
    if (irq < 0 || irq > 15) return;
    Pic8259& p = irq < 8 ? master : slave;
    uint8_t bit = uint8_t(1u << (irq & 7));
    // Nothing is latched: a line let go before it is acknowledged takes its request with it.
    p.irr = level ? uint8_t(p.irr | bit) : uint8_t(p.irr & ~bit);
    update_cascade();
}

void InterruptControllers::update_cascade() {
    uint8_t bit = uint8_t(1u << pic::cascade_line);
    bool slave_wants = slave.pending() >= 0;
    master.irr = slave_wants ? uint8_t(master.irr | bit) : uint8_t(master.irr & ~bit);
}

bool InterruptControllers::has_pending() const { return master.pending() >= 0; }

int InterruptControllers::acknowledge() {
    update_cascade();
    int line = master.pending();
    if (line < 0) return -1;
    master.isr = uint8_t(master.isr | (1u << line));
    if (line != pic::cascade_line) return master.vector_base + line;
    int sline = slave.pending();
    if (sline < 0) {
        // The request went away; the 8259 answers with its spurious level 7.
        master.isr = uint8_t(master.isr & ~(1u << line));
        return -1;
    }
    slave.isr = uint8_t(slave.isr | (1u << sline));
    update_cascade();
    return slave.vector_base + sline;
}

uint8_t InterruptControllers::read(uint16_t port) {
    switch (port) {
        case pic::master_command: return master.read_command();
        case pic::master_data: return master.read_data();
        case pic::slave_command: return slave.read_command();
        case pic::slave_data: return slave.read_data();
        default: return 0xFF;
    }
}

void InterruptControllers::write(uint16_t port, uint8_t value) {
    switch (port) {
        case pic::master_command: master.write_command(value); break;
        case pic::master_data: master.write_data(value); break;
        case pic::slave_command: slave.write_command(value); break;
        case pic::slave_data: slave.write_data(value); break;
        default: break;
    }
    // An EOI or a mask change at the slave can raise or drop its request to the master.
    update_cascade();
}

}  // namespace pc::devices
