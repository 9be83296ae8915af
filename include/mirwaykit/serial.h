#pragma once
// The caller's line, byte by byte: the FOSSIL driver when one is resident,
// otherwise the built-in UART driver. door_init opens it; a door that only
// shows text and reads keys needs none of this. In a local session
// (DoorSession.baud 0, or no port open) nothing is sent or received and the
// carrier reads as present.
#include <cstdint>

#pragma GCC visibility push(default)

int com_char_ready();
// The next byte from the caller; 0 when none is waiting (ask com_char_ready).
int com_getc();
int com_putc(int ch);
void com_send_string(const char* text);
// A run of raw bytes; stops when the carrier goes; the bytes handed on.
int com_send_block(const char* bytes, int count);
int com_carrier();
// The next byte within the given seconds, -1 without one; ends the program
// (status 0) when the carrier goes while it waits.
int com_wait_char(int seconds);
void com_set_dtr(int on);
// Drops DTR and hangs the modem up.
void door_hangup();

// For a door that opens its line itself instead of through door_init (with
// DoorSession.baud and com_port set): fossil_detect sets DoorSession.fossil,
// com_open opens port 1-4, com_configure sets speed and framing (parity 0
// none), com_close gives the port back.
int fossil_detect();
void com_open(int port);
void com_configure(int32_t rate, int data_bits, int parity, int stop_bits);
void com_close();

#pragma GCC visibility pop
