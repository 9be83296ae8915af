#pragma once
// The serial port driver: a FOSSIL driver when one is resident, otherwise the
// built-in interrupt-driven UART driver. A local session touches no port.
// What a door uses is mirwaykit/serial.h; the rest is the kit's own.
#include <cstdint>

#include "mirwaykit/serial.h"

void com_set_baud(int32_t rate);
void com_set_line(int data_bits, int parity, int stop_bits);
void com_set_fifo(int level);

namespace kit {

// A modem command: ~ pauses half a second, ^X sends Ctrl-X.
void modem_send_string(const char* text);

}  // namespace kit
