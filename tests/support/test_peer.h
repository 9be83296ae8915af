#pragma once
// A peer on a chip's line made for a test: what the chip sends arrives here
// at once, byte by byte (no gathering, no host), the modem wires are the
// test's, and `on_byte` may act after each byte that arrives (the carrier
// drops, CTS drops, the caller sends an XOFF).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "pc/core/machine.h"
#include "pc/models/devices/serial_peer.h"

namespace test {

struct TestPeer final : pc::devices::SerialPeer {
    std::string received;  // what the chip sent
    std::string typed;     // what the caller sends, read by the chip
    pc::devices::ModemInputs wires{true, true, true, false};
    std::function<void(TestPeer&)> on_byte;
    bool room = true;  // false: the chip's transmit register stays full
    bool dtr = false;

    bool open() override { return true; }
    bool is_open() const override { return true; }
    size_t input_size() const override { return typed.size(); }
    int read_byte() override;
    bool has_room() const override { return room; }
    void write(uint8_t byte) override;
    void write(const uint8_t* bytes, size_t size) override;
    size_t write_some(const uint8_t* bytes, size_t size) override;
    void flush() override {}
    void set_hold(bool hold) override { held_ = hold; }
    bool held() const override { return held_; }
    bool carrier() const override { return wires.dcd; }
    bool cts() const override { return wires.cts; }
    pc::devices::ModemInputs modem() const override { return wires; }
    void set_format(const pc::devices::LineFormat&) override {}
    void set_dtr(bool on) override { dtr = on; }
    void set_rts(bool) override {}

private:
    bool held_ = false;
};

// Puts the peer on COM1-COM4's line (index 0-3) or the FOSSIL's.
void attach_test_peer(pc::Machine& m, int index, TestPeer& peer);
void attach_test_fossil_peer(pc::Machine& m, TestPeer& peer);

}  // namespace test
