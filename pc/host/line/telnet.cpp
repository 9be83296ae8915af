#include "pc/host/line/telnet.h"

#include <libtelnet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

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
// The same, and CHARSET either way, where we learn the caller's character set.
const telnet_telopt_t options_with_charset[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {charset_option::code, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
const uint8_t nul = 0x00;
}  // namespace

TelnetFraming::TelnetFraming(bool negotiate, bool charset)
    : telnet_(
          telnet_init(charset ? options_with_charset : options, &TelnetFraming::on_event, 0, this)),
      negotiate_(negotiate),
      charset_(charset ? CharsetOutcome::pending : CharsetOutcome::not_negotiated) {
    if (!telnet_) {
        std::fprintf(stderr, "stand-in PC: out of memory for telnet\n");
        std::abort();
    }
}

TelnetFraming::~TelnetFraming() { telnet_free(telnet_); }

void TelnetFraming::on_event(telnet_t* t, telnet_event_t* ev, void* self_ptr) {
    auto* self = static_cast<TelnetFraming*>(self_ptr);
    switch (ev->type) {
        case TELNET_EV_DATA: {
            if (!self->data_) break;
            auto* p = reinterpret_cast<const uint8_t*>(ev->data.buffer);
            for (size_t i = 0; i < ev->data.size; ++i) {
                CrStep s = cr_step(self->cr_, p[i]);
                self->cr_ = s.next;
                if (s.keep) self->data_->push_back(p[i]);
            }
            break;
        }
        case TELNET_EV_SEND:
            if (self->wire_) {
                auto* p = reinterpret_cast<const uint8_t*>(ev->data.buffer);
                self->wire_->insert(self->wire_->end(), p, p + ev->data.size);
            }
            break;
        case TELNET_EV_DO:
            if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->binary_out_ = true;
            // RFC 2066: the side that sent WILL and got DO may ask.
            if (ev->neg.telopt == charset_option::code &&
                self->charset_ != CharsetOutcome::not_negotiated) {
                std::string_view offer = charset_option::offer;
                uint8_t req[1 + charset_option::offer.size()] = {charset_option::request};
                for (size_t i = 0; i < offer.size(); ++i) req[1 + i] = uint8_t(offer[i]);
                telnet_subnegotiation(t, charset_option::code, reinterpret_cast<const char*>(req),
                                      sizeof req);
            }
            break;
        case TELNET_EV_DONT:
            if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->binary_out_ = false;
            break;
        default:
            // Garbage or sequences we do not use: libtelnet has consumed them.
            break;
    }
}

void TelnetFraming::open(Bytes& wire) {
    if (!negotiate_) return;
    wire_ = &wire;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    if (charset_ != CharsetOutcome::not_negotiated)
        telnet_negotiate(telnet_, TELNET_WILL, charset_option::code);
    wire_ = nullptr;
}

void TelnetFraming::up(const uint8_t* bytes, size_t size, Bytes& data, Bytes& wire) {
    data_ = &data;
    wire_ = &wire;
    char kept[512];
    size_t n = 0;
    int admit = charset_ != CharsetOutcome::not_negotiated ? charset_option::code : -1;
    for (size_t i = 0; i < size; ++i) {
        SubStep s = sub_step(sub_, bytes[i], admit);
        // libtelnet reports no event for a DONT that answers our WILL.
        if (sub_ == SubState::option && last_command_ == telnet_byte::dont &&
            bytes[i] == charset_option::code && charset_ == CharsetOutcome::pending)
            charset_ = CharsetOutcome::cp437;
        if (s.next == SubState::option) last_command_ = bytes[i];
        if (sub_ == SubState::sub_option && s.next == SubState::kept) {
            kept_size_ = 0;
            kept_overflow_ = false;
        }
        sub_ = s.next;
        if (s.keep) {
            if (kept_size_ < kept_.size())
                kept_[kept_size_++] = bytes[i];
            else
                kept_overflow_ = true;
        }
        if (s.kept_end) {
            // What came before goes to libtelnet first, so answers keep their order.
            if (n > 0) telnet_recv(telnet_, kept, n);
            n = 0;
            read_kept();
        }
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

void TelnetFraming::read_kept() {
    if (kept_overflow_) {
        // Longer than we read: a request is refused, so the peer does not
        // wait for an answer; anything else is dropped.
        if (kept_size_ > 0 && kept_[0] == charset_option::request) {
            const char rejected = char(charset_option::rejected);
            telnet_subnegotiation(telnet_, charset_option::code, &rejected, 1);
        }
        return;
    }
    CharsetReply r = charset_reply(kept_.data(), kept_size_);
    if (r.outcome != CharsetOutcome::pending) charset_ = r.outcome;
    if (!r.answer.empty())
        telnet_subnegotiation(telnet_, charset_option::code,
                              reinterpret_cast<const char*>(r.answer.data()), r.answer.size());
}

void TelnetFraming::down(const uint8_t* bytes, size_t size, Bytes& wire) {
    wire_ = &wire;
    if (binary_out_) {
        send_data(bytes, size);
    } else {
        // NVT: a CR that is not a line end goes out as CR NUL.
        const uint8_t* end = bytes + size;
        for (const uint8_t* p = bytes; p < end;) {
            auto* cr = static_cast<const uint8_t*>(std::memchr(p, 0x0D, size_t(end - p)));
            if (!cr) {
                send_data(p, size_t(end - p));
                break;
            }
            send_data(p, size_t(cr + 1 - p));
            send_data(&nul, 1);
            p = cr + 1;
        }
    }
    wire_ = nullptr;
}

void TelnetFraming::send_data(const uint8_t* bytes, size_t size) {
    // Nothing to escape: the bytes go on the wire as they are, as the
    // library's own send would put them (we never compress).
    if (!std::memchr(bytes, 0xFF, size)) {
        wire_->insert(wire_->end(), bytes, bytes + size);
        return;
    }
    telnet_send(telnet_, reinterpret_cast<const char*>(bytes), size);
}

}  // namespace pc::host
