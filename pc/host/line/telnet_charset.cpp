/*
 * Reads one CHARSET subnegotiation payload, command byte first, and turns it into what is now
 * known of the caller's character set plus the bytes to send back. A request's name list is walked
 * in the peer's order until a name is recognised, and that name is echoed as the answer. Nothing
 * is kept between calls; the caller holds the outcome and frames the answer.
 */
#include "pc/host/line/telnet_charset.h"

#include <algorithm>
#include <cctype>

namespace pc::host {

namespace {

// Character set names compare without regard to case (RFC 2066 section 2).
bool same_name(std::string_view a, std::string_view b) {
    // Guards the loop, which indexes b by a's length.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

CharsetOutcome known(std::string_view name) {
    for (std::string_view u : {"UTF-8", "UTF8"})
        if (same_name(name, u)) return CharsetOutcome::utf8;
    for (std::string_view c : {"IBM437", "CP437", "IBM-437", "437"})
        if (same_name(name, c)) return CharsetOutcome::cp437;
    // Here pending means only that the name is none of ours, so the search goes on.
    return CharsetOutcome::pending;
}

// The name goes back as the peer spelled it, so "utf8" is answered with "utf8".
std::vector<uint8_t> accept(std::string_view name) {
    std::vector<uint8_t> a{charset_option::accepted};
    a.insert(a.end(), name.begin(), name.end());
    return a;
}

}  // namespace

CharsetReply charset_reply(const uint8_t* payload, size_t size) {
    using namespace charset_option;
    CharsetReply r;
    // An empty payload teaches nothing; leaving here also keeps size - 1 from wrapping.
    if (size == 0) return r;
    std::string_view rest(reinterpret_cast<const char*>(payload + 1), size - 1);
    switch (payload[0]) {
        case request: {
            // REQUEST ["[TTABLE]" version] sep name sep name ...; the peer's order is its
            // preference.
            constexpr std::string_view ttable = "[TTABLE]";
            // The marker is followed by one version byte; min covers a payload that ends right at
            // the marker.
            if (rest.substr(0, ttable.size()) == ttable)
                rest.remove_prefix(std::min(rest.size(), ttable.size() + 1));
            r.outcome = CharsetOutcome::cp437;
            r.answer = {rejected};
            // A separator and one letter are the least that can hold a name; less is answered with
            // the refusal just set.
            if (rest.size() < 2) return r;
            char sep = rest[0];
            rest.remove_prefix(1);
            // With ";ISO-8859-1;ibm437" the first name is unknown, the second settles on cp437 and
            // "ibm437" is sent back.
            while (!rest.empty()) {
                size_t end = rest.find(sep);
                std::string_view name = rest.substr(0, end);
                CharsetOutcome o = known(name);
                if (o != CharsetOutcome::pending) {
                    r.outcome = o;
                    r.answer = accept(name);
                    return r;
                }
                if (end == std::string_view::npos) break;
                rest.remove_prefix(end + 1);
            }
            return r;
        }
        case accepted:
            // An accepted name that isn't a UTF-8 spelling counts as cp437, even an unknown one.
            r.outcome =
                known(rest) == CharsetOutcome::utf8 ? CharsetOutcome::utf8 : CharsetOutcome::cp437;
            return r;
        case rejected: r.outcome = CharsetOutcome::cp437; return r;
        case ttable_is:
            // We never offer a table; refusing it keeps the peer from waiting.
            r.outcome = CharsetOutcome::cp437;
            r.answer = {ttable_rejected};
            return r;
        default: return r;
    }
}

}  // namespace pc::host
