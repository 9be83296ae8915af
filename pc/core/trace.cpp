/*
 * Keeps the set of enabled topics as bits in trace_topics and prints trace lines to stderr.
 * PC_TRACE tests the bits before calling trace_write, which does not test them again.
 */
#include "pc/core/trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace pc {

uint32_t trace_topics = 0;

namespace {
// Names must come from string literals: trace_write prints name.data() as a terminated string.
struct TopicName {
    std::string_view name;
    Topic topic;
};
constexpr TopicName topic_names[] = {
    {"ports", Topic::ports}, {"int", Topic::interrupts}, {"files", Topic::files},
    {"lines", Topic::lines}, {"video", Topic::video},
};
}  // namespace

// Names before an unknown one stay enabled: "ports,foo" turns ports on and returns false. An empty
// list or a trailing comma is accepted, an empty name before a comma is not.
bool enable_trace(std::string_view list) {
    while (!list.empty()) {
        auto comma = list.find(',');
        auto name = list.substr(0, comma);
        bool known = false;
        for (const auto& t : topic_names) {
            if (t.name == name) {
                trace_topics |= static_cast<uint32_t>(t.topic);
                known = true;
            }
        }
        if (!known) return false;
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return true;
}

void trace_write(Topic topic, const char* fmt, ...) {
    const char* name = "?";
    for (const auto& t : topic_names)
        if (t.topic == topic) name = t.name.data();
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    size_t size = n < 0 ? 0 : std::min(size_t(n), sizeof text - 1);
    // One line each, whatever line ends the text brought.
    while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r')) --size;
    std::fprintf(stderr, "[%s] %.*s\n", name, int(size), text);
}

}  // namespace pc
