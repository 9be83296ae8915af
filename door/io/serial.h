#pragma once
// The serial port driver: a FOSSIL driver when one is resident, otherwise the
// built-in interrupt-driven UART driver. A local session touches no port.
#include <cstdint>

int fossil_detect();
void com_open(int port);
void com_configure(int32_t rate, int data_bits, int parity, int stop_bits);
void com_set_baud(int32_t rate);
void com_set_line(int data_bits, int parity, int stop_bits);
void com_set_fifo(int level);
int com_getc();
int com_putc(int ch);
void com_send_string(const char* text);
// A run of raw bytes to the caller, found with the carrier present. It goes
// in bursts: the waits of a character's send (CTS, the caller's XOFF, room,
// one allowance) come before each burst, and a byte they give up on is
// dropped. Stops when the carrier goes; returns the bytes handed on.
int com_send_block(const char* bytes, int count);
int com_char_ready();
int com_carrier();
void com_set_dtr(int on);
int com_wait_char(int seconds);
void modem_send_string(const char* text);
void door_hangup();
void com_close();
