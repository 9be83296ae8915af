#pragma once
// What a serial chip, or a resident driver, sees of whatever is attached to
// its line: bytes out, bytes in, the modem wires, room to send. The host's
// caller line is one such peer; a device model holds it and knows no more of
// it than this. The peer brings in what the far side sends on its own (it is
// served by the machine's loop).
#include <cstddef>
#include <cstdint>

namespace pc::devices {

// Bit rate and framing as the UART's divisor and line control give them.
struct LineFormat {
    int32_t rate_bps = 2400;
    int data_bits = 8;
    char parity = 'N';  // N, E, O, M (mark), S (space)
    int stop_bits = 1;
    bool operator==(const LineFormat&) const = default;
};

struct ModemInputs {
    bool dcd = false;
    bool cts = false;
    bool dsr = false;
    bool ri = false;
};

class SerialPeer {
public:
    // Opens the far side the first time; false when the line is dead.
    virtual bool open() = 0;
    virtual bool is_open() const = 0;

    // --- peer to chip ---
    virtual size_t input_size() const = 0;
    virtual int read_byte() = 0;  // -1 when nothing is waiting

    // --- chip to peer ---
    virtual bool has_room() const = 0;
    virtual void write(uint8_t byte) = 0;
    virtual void write(const uint8_t* bytes, size_t size) = 0;
    // As many of the bytes as there is room for; returns how many.
    virtual size_t write_some(const uint8_t* bytes, size_t size) = 0;
    // Hands what was written on now, as far as the peer takes it.
    virtual void flush() = 0;
    // Output held by the caller's XOFF (a driver's software flow control).
    virtual void set_hold(bool hold) = 0;
    virtual bool held() const = 0;

    // --- modem wires ---
    virtual bool carrier() const = 0;
    virtual bool cts() const = 0;
    virtual ModemInputs modem() const = 0;
    virtual void set_format(const LineFormat& f) = 0;
    virtual void set_dtr(bool on) = 0;
    virtual void set_rts(bool on) = 0;

protected:
    ~SerialPeer() = default;
};

}  // namespace pc::devices
