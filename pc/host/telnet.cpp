/*
 * Converts between telnet bytes on the wire and the plain data of a line, with libtelnet doing the
 * protocol. libtelnet answers through on_event during the call that feeds it, so start(),
 * receive() and send() point wire_, and receive() also data_, at the caller's vectors for the
 * length of that call and clear them afterwards. Option replies to the peer land in wire during
 * receive(), so that vector has to be sent even when no data came. The peer's answer on BINARY
 * decides how send() treats a CR.
 */
#include "pc/host/telnet.h"

#include <libtelnet.h>

#include <cstdio>
#include <cstdlib>

namespace pc::host {

namespace {
// What we agree to when asked: we will do binary, echo and SGA; we ask the
// peer for binary and SGA, and never for its echo.
const telnet_telopt_t options[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
const uint8_t nul = 0x00;
}  // namespace

TelnetFraming::TelnetFraming(bool negotiate)
    : telnet_(telnet_init(options, &TelnetFraming::on_event, 0, this)), negotiate_(negotiate) {
    if (!telnet_) {
        std::fprintf(stderr, "stand-in PC: out of memory for telnet\n");
        std::abort();
    }
}

TelnetFraming::~TelnetFraming() { telnet_free(telnet_); }

void TelnetFraming::on_event(telnet_t*, telnet_event_t* ev, void* self_ptr) {
    auto* self = static_cast<TelnetFraming*>(self_ptr);
    switch (ev->type) {
        case TELNET_EV_DATA: {
            if (!self->data_) break;
            auto* p = reinterpret_cast<const uint8_t*>(ev->data.buffer);
            for (size_t i = 0; i < ev->data.size; ++i) {
                // cr_ outlives the event, so a CR at the end of one buffer is still remembered
                // when the next begins.
                CrStep s = cr_step(self->cr_, p[i]);
                self->cr_ = s.next;
                if (s.keep) self->data_->push_back(p[i]);
            }
            break;
        }
        // Both negotiation replies and the escaped output of telnet_send arrive here; they are
        // appended, so bytes already in the vector stay.
        case TELNET_EV_SEND:
            if (self->wire_) {
                auto* p = reinterpret_cast<const uint8_t*>(ev->data.buffer);
                self->wire_->insert(self->wire_->end(), p, p + ev->data.size);
            }
            break;
        // DO and DONT from the peer concern our sending direction, hence binary_out_ alone
        // changes.
        case TELNET_EV_DO:
            if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->binary_out_ = true;
            break;
        case TELNET_EV_DONT:
            if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->binary_out_ = false;
            break;
        default:
            // Garbage or sequences we do not use: libtelnet has consumed them.
            break;
    }
}

void TelnetFraming::start(std::vector<uint8_t>& wire) {
    if (!negotiate_) return;
    wire_ = &wire;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    wire_ = nullptr;
}

// Bytes pass through sub_step before libtelnet sees them, and sub_ keeps its state between calls,
// so a sequence may be split across reads.
void TelnetFraming::receive(const uint8_t* bytes, size_t size, std::vector<uint8_t>& data,
                            std::vector<uint8_t>& wire) {
    data_ = &data;
    wire_ = &wire;
    char kept[512];
    size_t n = 0;
    for (size_t i = 0; i < size; ++i) {
        SubStep s = sub_step(sub_, bytes[i]);
        sub_ = s.next;
        // One input byte can add two to kept, an IAC and itself, so the buffer is flushed once
        // fewer than two places are left: at n = 511 of 512.
        if (n + 2 > sizeof kept) {
            telnet_recv(telnet_, kept, n);
            n = 0;
        }
        if (s.pass_iac) kept[n++] = char(telnet_byte::iac);
        if (s.pass) kept[n++] = char(bytes[i]);
    }
    if (n > 0) telnet_recv(telnet_, kept, n);
    data_ = nullptr;
    wire_ = nullptr;
}

// telnet_send doubles a data byte of 255 so that it is not taken for a command. Without binary
// mode, 41 0D 42 (hex) leaves as 41 0D 00 42.
void TelnetFraming::send(const uint8_t* bytes, size_t size, std::vector<uint8_t>& wire) {
    wire_ = &wire;
    if (binary_out_) {
        telnet_send(telnet_, reinterpret_cast<const char*>(bytes), size);
    } else {
        // NVT: a CR that is not a line end goes out as CR NUL.
        size_t start = 0;
        for (size_t i = 0; i < size; ++i) {
            if (bytes[i] != 0x0D) continue;
            // The length i + 1 - start takes in the CR itself, so the NUL follows it directly.
            telnet_send(telnet_, reinterpret_cast<const char*>(bytes + start), i + 1 - start);
            telnet_send(telnet_, reinterpret_cast<const char*>(&nul), 1);
            start = i + 1;
        }
        // What follows the last CR, or the whole buffer when there was none.
        if (start < size)
            telnet_send(telnet_, reinterpret_cast<const char*>(bytes + start), size - start);
    }
    wire_ = nullptr;
}

}  // namespace pc::host
