#pragma once
// The host seam of a caller's line: what a tty, a pty, a socket or the stdio
// pair can do. Everything above (buffering, telnet, carrier) is shared in Line.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/models/devices/serial_peer.h"

namespace pc::host {

using LineFormat = devices::LineFormat;
using ModemInputs = devices::ModemInputs;

// Results of read and write: a byte count, or one of these.
constexpr ssize_t io_would_block = 0;
constexpr ssize_t io_dead = -1;  // EOF, reset, hang-up: the carrier is gone

// How a transport waits on the host while the machine stays live (the console
// drawn, its keys read, an end signal heard).
class HostWait {
public:
    virtual ~HostWait() = default;
    // A listener's wait for its caller, the sysop told where: true when fd is
    // readable, false when the wait is to end (an end signal, the sysop's F9,
    // `bound_s` seconds gone when it is not 0).
    virtual bool wait_for_caller(int fd, int bound_s, const std::string& where) = 0;
    // Until fd is ready for events: false at timeout_ms or an end signal.
    virtual bool wait_for(int fd, short events, int timeout_ms) = 0;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Opens the host side (a tty path is opened here, a listener accepts here).
    virtual bool open(std::string& error) = 0;
    virtual ssize_t read(uint8_t* buf, size_t size) = 0;
    virtual ssize_t write(const uint8_t* buf, size_t size) = 0;
    // Descriptors to poll for input and for room to write; -1 when none.
    virtual int input_fd() const = 0;
    virtual int output_fd() const = 0;
    // Descriptors that exist already, before open (for the console's check).
    virtual std::vector<int> fds() const { return {}; }
    // Sockets carry telnet unless the machine runs raw.
    virtual bool is_socket() const { return false; }
    // A connection we made or took from our own listener: we start negotiation.
    virtual bool starts_negotiation() const { return false; }
    virtual void set_format(const LineFormat&) {}
    // DTR low on a socket hangs up (closes it).
    virtual void set_dtr(bool on) = 0;
    virtual void set_rts(bool) {}
    // With no modem wires (pty, socket, stdio): carrier while the peer is open, CTS on.
    virtual ModemInputs modem_inputs() { return ModemInputs{true, true, true, false}; }
    // A serial line with a modem's wires: its carrier can fall while it still
    // takes bytes (the modem back in command mode).
    virtual bool has_modem_wires() const { return false; }
    // Waits on the host (a listener's caller, a connection) go through this
    // when it is set, else they block.
    virtual void set_host_wait(HostWait*) {}
    // The open failed because no caller came (not a fault of the line).
    virtual bool no_caller() const { return false; }
    // Output the host has taken but not yet sent on (a tty's queue); the line
    // waits for it before it closes.
    virtual size_t unsent_bytes() const { return 0; }
    // Closes; an inherited socket is closed, never shut down.
    virtual void close() = 0;
};

}  // namespace pc::host
