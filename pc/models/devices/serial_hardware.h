#pragma once
// The serial side of the stand-in PC: the interrupt controllers, the four
// UARTs and the FOSSIL when one is resident. Each chip holds the peer on its
// line (the host's caller line, fitted by whoever owns it) and knows no more
// of it than SerialPeer says.
#include <array>
#include <cstdint>
#include <memory>

#include "pc/core/machine.h"
#include "pc/models/devices/fossil.h"
#include "pc/models/devices/pic.h"
#include "pc/models/devices/uart.h"

namespace pc::devices {

struct ComPort {
    uint16_t base;
    int standard_irq;
};
constexpr std::array<ComPort, 4> com_ports{{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};

struct SerialHardware;

// What a port handler of the bus is handed.
struct UartPort {
    Uart* uart = nullptr;
    Machine* machine = nullptr;
    SerialHardware* hardware = nullptr;
};
struct PicPort {
    uint16_t base = 0;
    Machine* machine = nullptr;
    SerialHardware* hardware = nullptr;
};

struct SerialHardware final : Part, DevicePump {
    explicit SerialHardware(Machine& m) : machine(m) {}
    SerialHardware(const SerialHardware&) = delete;
    SerialHardware& operator=(const SerialHardware&) = delete;

    // At every entry point: what the peers brought into the chips (paced),
    // then the pending interrupts (each handler really runs; a bounded number
    // per entry point).
    void pump(bool paced, int64_t now_ns) override;

    Machine& machine;
    InterruptControllers pics;
    std::array<Uart, 4> uarts{};
    std::unique_ptr<Fossil> fossil;  // when the machine has one
    std::array<UartPort, 4> uart_ports{};
    std::array<PicPort, 2> pic_ports{};
    // Something may have moved an interrupt request (a register access that
    // changed a chip's interrupt output, host input, a PIC command, a request
    // held back by the interrupt flag); until then the request lines need no
    // fresh look.
    bool irq_dirty = true;
};

// Ports, INT 14h (with a FOSSIL) and the pump; from fit_models.
void install_serial(Machine& m);
// A FOSSIL made resident on INT 14h, if none is yet: at start with --fossil,
// or later, for a line the program is handed.
void install_fossil(Machine& m);
SerialHardware& serial(Machine& m);

// The peer on COM1-COM4's line (index 0-3), or on the FOSSIL's; null: none.
void attach_com_peer(Machine& m, int index, SerialPeer* peer);
void attach_fossil_peer(Machine& m, SerialPeer* peer);

}  // namespace pc::devices
