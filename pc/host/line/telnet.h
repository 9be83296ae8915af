#pragma once
// Telnet framing of a socket line (RFC 854) over libtelnet: IAC doubled on the
// way out and undone on the way in, option requests answered, and the NVT
// end-of-line rules (RFC 854 "CR NUL" / "CR LF") folded to the lone CR a
// terminal key sends. Binary (RFC 856), echo (RFC 857) and suppress-go-ahead
// (RFC 858) are what we offer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/host/line/stage.h"
#include "pc/host/line/telnet_charset.h"

struct telnet_t;
union telnet_event_t;

namespace pc::host {

// Receiving: after a CR, a NUL or LF is the second half of the line end.
enum class CrState { text, after_cr };
struct CrStep {
    CrState next;
    bool keep;  // the byte goes to the program
};
constexpr CrStep cr_step(CrState state, uint8_t byte) {
    if (state == CrState::after_cr && (byte == 0x00 || byte == 0x0A)) return {CrState::text, false};
    return {byte == 0x0D ? CrState::after_cr : CrState::text, true};
}

// Receiving: subnegotiations stop here and never reach libtelnet, which acts
// on some of them unasked (COMPRESS2 turns the rest of the input into a zlib
// stream; one longer than its buffer spills its tail into the data). The one
// we may use, CHARSET, is kept here (IAC IAC undone) and read by us.
namespace telnet_byte {
constexpr uint8_t se = 0xF0, sb = 0xFA, will = 0xFB, dont = 0xFE, iac = 0xFF;
}
enum class SubState { text, iac, option, sub_option, sub, sub_iac, kept, kept_iac };
struct SubStep {
    SubState next;
    bool pass_iac;          // the IAC held back goes on first
    bool pass;              // the byte goes on to libtelnet
    bool keep = false;      // the byte belongs to the kept subnegotiation
    bool kept_end = false;  // the kept subnegotiation is complete
};
constexpr SubStep sub_after_iac(uint8_t byte) {
    using namespace telnet_byte;
    if (byte == sb) return {SubState::sub_option, false, false};
    if (byte >= will && byte <= dont) return {SubState::option, true, true};
    return {SubState::text, true, true};
}
// `admit`: the option whose subnegotiation is kept (CHARSET), or -1 for none.
constexpr SubStep sub_step(SubState state, uint8_t byte, int admit = -1) {
    using namespace telnet_byte;
    switch (state) {
        case SubState::text:
            if (byte == iac) return {SubState::iac, false, false};
            return {SubState::text, false, true};
        case SubState::iac: return sub_after_iac(byte);
        case SubState::option: return {SubState::text, false, true};
        case SubState::sub_option:  // any byte, 0xFF too
            return {byte == admit ? SubState::kept : SubState::sub, false, false};
        case SubState::sub: return {byte == iac ? SubState::sub_iac : SubState::sub, false, false};
        case SubState::sub_iac:
            if (byte == se) return {SubState::text, false, false};
            if (byte == iac) return {SubState::sub, false, false};
            return sub_after_iac(byte);  // a command ends it, as libtelnet reads it
        case SubState::kept:
            if (byte == iac) return {SubState::kept_iac, false, false};
            return {SubState::kept, false, false, true};
        case SubState::kept_iac:
            if (byte == se) return {SubState::text, false, false, false, true};
            if (byte == iac) return {SubState::kept, false, false, true};
            return sub_after_iac(byte);  // cut short: the kept bytes are dropped
    }
    return {SubState::text, false, true};
}

class TelnetFraming final : public Stage {
public:
    // `negotiate`: a connection we started offers binary, echo and SGA; on one
    // handed over by the BBS we only answer what the peer asks. `charset`: we
    // also offer CHARSET and learn the caller's character set from it.
    explicit TelnetFraming(bool negotiate, bool charset = false);
    ~TelnetFraming();
    TelnetFraming(const TelnetFraming&) = delete;
    TelnetFraming& operator=(const TelnetFraming&) = delete;

    // Our opening requests, onto `wire`.
    void open(Bytes& wire) override;
    // Bytes from the socket: the caller's data onto `data`, our answers onto `wire`.
    void up(const uint8_t* bytes, size_t size, Bytes& data, Bytes& wire) override;
    // The program's bytes, framed onto `wire`.
    void down(const uint8_t* bytes, size_t size, Bytes& wire) override;

    // The peer accepted binary from us: a CR goes out alone, not as CR NUL.
    bool binary_out() const { return binary_out_; }
    // What CHARSET has settled (not_negotiated unless we offer it).
    CharsetOutcome charset() const { return charset_; }

private:
    static void on_event(telnet_t* t, telnet_event_t* ev, void* self);
    // Data bytes onto wire_, IAC doubled.
    void send_data(const uint8_t* bytes, size_t size);
    void read_kept();
    telnet_t* telnet_ = nullptr;
    bool negotiate_ = false;
    bool binary_out_ = false;
    CrState cr_ = CrState::text;
    SubState sub_ = SubState::text;
    uint8_t last_command_ = 0;  // WILL..DONT of the negotiation being read
    CharsetOutcome charset_ = CharsetOutcome::not_negotiated;
    std::array<uint8_t, charset_option::max_bytes> kept_{};
    size_t kept_size_ = 0;
    bool kept_overflow_ = false;
    std::vector<uint8_t>* data_ = nullptr;
    std::vector<uint8_t>* wire_ = nullptr;
};

}  // namespace pc::host
