#pragma once
// A resident FOSSIL driver on INT 14h serving one host line: the functions a
// program uses (00h-06h, 0Fh, the block transmit 19h), its own receive buffer, and the signature
// 1954h at offset 6 of its handler by which programs find it.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/core/cpu.h"
#include "pc/core/ring.h"
#include "pc/models/devices/serial_peer.h"

namespace pc {
class Machine;

namespace fossil {
constexpr uint16_t signature = 0x1954;
constexpr uint8_t max_function = 0x1B;
constexpr uint8_t revision = 5;

// AH 03h status: AH line status, AL modem status.
constexpr uint8_t ah_data_ready = 0x01;
constexpr uint8_t ah_overrun = 0x02;
constexpr uint8_t ah_thr_empty = 0x20;
constexpr uint8_t ah_tsr_empty = 0x40;
constexpr uint8_t ah_timeout = 0x80;  // AH 02h: no character
constexpr uint8_t al_always = 0x08;
constexpr uint8_t al_cts = 0x10;
constexpr uint8_t al_dcd = 0x80;

// AH 00h parameter byte: rate in bits 7-5, parity 4-3, stop bit 2, length 1-0.
constexpr int32_t rate_table_bps[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
constexpr int32_t param_rate_bps(uint8_t p) { return rate_table_bps[p >> 5]; }
constexpr int param_data_bits(uint8_t p) { return 5 + (p & 0x03); }
constexpr int param_stop_bits(uint8_t p) { return (p & 0x04) ? 2 : 1; }
constexpr char param_parity(uint8_t p) {
    constexpr char table[4] = {'N', 'O', 'N', 'E'};
    return table[(p >> 3) & 0x03];
}

// AH 0Fh flow-control bits.
constexpr uint8_t flow_xon_xoff_transmit = 0x01;
constexpr uint8_t flow_cts_rts = 0x02;
constexpr uint8_t flow_xon_xoff_receive = 0x08;

constexpr uint8_t xoff = 0x13;
constexpr uint8_t xon = 0x11;
}  // namespace fossil

class Fossil {
public:
    static constexpr int buffer_bytes = 1024;
    // A send waits for room at most this long (2160 ticks, about 119 s, as
    // the UART path's allowance), and a caller's XOFF holds output as long.
    static constexpr int64_t send_allowance_ns = 2160LL * 1'000'000'000 * 65536 / 1193182;
    static constexpr int64_t max_hold_ns = send_allowance_ns;

    explicit Fossil(Machine& m) : machine_(m) {}
    devices::SerialPeer* line = nullptr;

    void service(Regs& r);
    // Moves what the line brought into the receive buffer, as far as it has
    // room, and acts on the caller's XON/XOFF.
    void pump(int64_t now_ns);
    // The handler's code bytes: a short jump over the signature.
    static std::span<const uint8_t> code();

    // For tests: what the last AH 00h set.
    uint8_t last_params = 0;
    bool initialised = false;
    uint8_t flow = 0;

private:
    uint16_t status() const;
    // AH=19h: count bytes at ES:offset to the line; how many it took.
    uint16_t block_transmit(uint16_t count, uint16_t offset);
    bool data_waiting() const { return !buf_.empty(); }
    int take();
    void store(uint8_t b);
    void hold(bool on, int64_t now_ns);
    void send(uint8_t ch);

    Machine& machine_;
    Ring<uint8_t, buffer_bytes> buf_;
    // A send ran out of its allowance: characters are dropped at once until there is room.
    bool send_stalled_ = false;
    int64_t held_since_ns_ = 0;
    std::vector<uint8_t> block_;  // a block transmit's bytes, out of ES:DI
};

}  // namespace pc
