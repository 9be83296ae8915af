#pragma once
// The serial side of the stand-in PC: the interrupt controllers, the four
// UARTs, the FOSSIL when one is resident, and the caller lines behind them.
#include <array>
#include <cstdint>
#include <memory>

#include "pc/models/devices/fossil.h"
#include "pc/models/devices/pic.h"
#include "pc/models/devices/uart.h"

namespace pc {
class Machine;
namespace host {
class Line;  // the peers the devices are given; owned here, seen through SerialPeer
}
}  // namespace pc

namespace pc::devices {

struct ComPort {
    uint16_t base;
    int standard_irq;
};
constexpr std::array<ComPort, 4> com_ports{{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};

// What a port handler of the bus is handed.
struct UartPort {
    Uart* uart = nullptr;
    Machine* machine = nullptr;
    struct Hardware* hardware = nullptr;
};
struct PicPort {
    uint16_t base = 0;
    Machine* machine = nullptr;
    struct Hardware* hardware = nullptr;
};

struct Hardware {
    Hardware();
    ~Hardware();
    Hardware(const Hardware&) = delete;
    Hardware& operator=(const Hardware&) = delete;

    InterruptControllers pics;
    std::array<Uart, 4> uarts{};
    std::array<std::unique_ptr<host::Line>, 4> com_lines{};
    std::unique_ptr<host::Line> fossil_line;
    std::unique_ptr<Fossil> fossil;  // when the machine has one
    std::array<UartPort, 4> uart_ports{};
    std::array<PicPort, 2> pic_ports{};
    // The lines are looked at after every wait and every 32nd entry point
    // between: entry points come by the million during output.
    uint32_t entries = 0;
    bool wait_seen = true;
    // Something may have moved an interrupt request (a register access that
    // changed a chip's interrupt output, host input, a PIC command, a request
    // held back by the interrupt flag); until then the request lines need no
    // fresh look.
    bool irq_dirty = true;
};

// Ports, INT 14h (with a FOSSIL) and the hooks; from install_services.
void install_hardware(Machine& m);
Hardware& hardware(Machine& m);

// The host line behind COM1-COM4 (index 0-3), or the FOSSIL's.
void attach_com_line(Machine& m, int index, std::unique_ptr<host::Line> line);
void attach_fossil_line(Machine& m, std::unique_ptr<host::Line> line);
// Drains and closes every line.
void close_lines(Machine& m);

// Runs at every entry point: host input into the devices, then the pending
// interrupts (each handler really runs; a bounded number per entry point).
void pump(Machine& m);

}  // namespace pc::devices
