#pragma once
// The telnet CHARSET option (RFC 2066) as far as a CP437 program needs it: we
// ask for UTF-8 or IBM437, answer a peer's request from the same two, and
// learn which one the caller's terminal takes. No translation tables.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pc::host {

namespace charset_option {
constexpr uint8_t code = 42;
constexpr uint8_t request = 1, accepted = 2, rejected = 3, ttable_is = 4, ttable_rejected = 5;
// Our request, most preferred first; the first byte is the list's separator.
constexpr std::string_view offer = ";UTF-8;IBM437";
// The longest subnegotiation we read; a longer one is dropped whole.
constexpr size_t max_bytes = 128;
}  // namespace charset_option

// Where the caller's character set stands on a line that negotiates it.
enum class CharsetOutcome { not_negotiated, pending, cp437, utf8 };

struct CharsetReply {
    CharsetOutcome outcome = CharsetOutcome::pending;  // pending: nothing learnt
    std::vector<uint8_t> answer;                       // our subnegotiation payload, if any
};

// A peer's CHARSET subnegotiation payload (the bytes after IAC SB CHARSET,
// IAC IAC undone) to what it tells us and what we answer.
CharsetReply charset_reply(const uint8_t* payload, size_t size);

}  // namespace pc::host
