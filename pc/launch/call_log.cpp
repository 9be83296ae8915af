/*
 * Sums up a finished call as one line of text. record_call asks the machine for the caller, the
 * host line and a single outcome, and call_log_line quotes the text fields and adds the numbers.
 * The record has to be taken while the lines are still open, because Lines::carrier_lost counts
 * just open ones.
 */
#include "pc/launch/call_log.h"

#include <cstdio>

#include "pc/launch/lines.h"
#include "pc/models/bios/cp437.h"

namespace pc {

namespace {

// A text field: CP437 as UTF-8, controls and quotes as '?'.
std::string quoted(const std::string& text, bool cp437) {
    std::string out = "\"";
    for (char c : text) {
        auto b = uint8_t(c);
        // A backslash goes too, so a reader needs no escape rules to find the closing quote.
        if (b < 0x20 || b == 0x7F || c == '"' || c == '\\' || (!cp437 && b >= 0x80)) {
            out += '?';
        } else if (b >= 0x80) {
            char buf[4];
            out.append(buf, utf8_encode(cp437_to_unicode[b], buf));
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The host line behind a machine line's name, as the options gave it.
std::string host_line(const Config& c, const std::string& name) {
    if (name == "FOSSIL" && c.fossil) return name + " " + *c.fossil;
    // The digit test keeps the index inside com: "COM3" reads com[2], while "COM5" falls through
    // and stays as named.
    if (name.size() == 4 && name.rfind("COM", 0) == 0 && name[3] >= '1' && name[3] <= '4')
        return name + " " + c.com[size_t(name[3] - '1')].line;
    return name.empty() ? std::string("local") : name;
}

}  // namespace

CallRecord record_call(Machine& m, const std::string& node, int status, bool signalled) {
    CallRecord r;
    r.node = node;
    r.status = status;
    r.elapsed_ms = m.elapsed_ns() / 1'000'000;
    NodeStatus st;
    if (m.node_status(st)) {
        st.caller[sizeof st.caller - 1] = '\0';
        st.line[sizeof st.line - 1] = '\0';
        r.caller = st.caller;
        r.line = host_line(m.config, st.line);
    } else {
        r.line = "local";
    }
    // find, not lines(), which would fit a new Lines to the machine just for the log.
    Lines* lines = m.find<Lines>();
    // The first match wins: a hang-up that also ends the program with status 1 is logged as
    // "carrier lost", not "fatal".
    if (signalled)
        r.outcome = "signal";
    else if (lines && lines->carrier_lost())
        r.outcome = "carrier lost";
    else if (status != 0)
        r.outcome = "fatal";
    else if (!m.call_outcome().empty())
        r.outcome = m.call_outcome();
    else
        r.outcome = "ended";
    return r;
}

std::string call_log_line(const char* program, const CallRecord& r) {
    char tail[96];
    // Tenths are cut, not rounded: 83456 ms gives 83 and 456 / 100 = 4, so "seconds=83.4".
    std::snprintf(tail, sizeof tail, " status=%d seconds=%lld.%01lld", r.status,
                  static_cast<long long>(r.elapsed_ms / 1000),
                  static_cast<long long>(r.elapsed_ms % 1000 / 100));
    return std::string(program) + ": call: node=" + quoted(r.node, false) +
           " caller=" + quoted(r.caller, true) + " line=" + quoted(r.line, false) +
           " outcome=" + quoted(r.outcome, false) + tail;
}

}  // namespace pc
