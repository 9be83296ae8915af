/*
 * Carries bytes between a chip and a test's strings, and attaches the peer by pointer, so the test
 * keeps ownership.
 */
#include "support/test_peer.h"

#include "pc/models/devices/serial_hardware.h"

namespace test {

int TestPeer::read_byte() {
    if (typed.empty()) return -1;
    // The unsigned cast returns byte 0xFF as 255, distinct from -1 for no input.
    auto b = uint8_t(typed[0]);
    typed.erase(0, 1);
    return b;
}

void TestPeer::write(uint8_t byte) {
    received += char(byte);
    if (on_byte) on_byte(*this);
}

void TestPeer::write(const uint8_t* bytes, size_t size) {
    // Going byte by byte runs on_byte after each one.
    for (size_t i = 0; i < size; ++i) write(bytes[i]);
}

size_t TestPeer::write_some(const uint8_t* bytes, size_t size) {
    write(bytes, size);
    return size;
}

void attach_test_peer(pc::Machine& m, int index, TestPeer& peer) {
    pc::devices::attach_com_peer(m, index, &peer);
}

void attach_test_fossil_peer(pc::Machine& m, TestPeer& peer) {
    pc::devices::attach_fossil_peer(m, &peer);
}

}  // namespace test
