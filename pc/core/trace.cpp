#include "pc/core/trace.h"

#include <cstdarg>
#include <cstdio>

namespace pc {

uint32_t trace_topics = 0;

namespace {
struct TopicName {
    std::string_view name;
    Topic topic;
};
constexpr TopicName topic_names[] = {
    {"ports", Topic::ports}, {"int", Topic::interrupts}, {"files", Topic::files},
    {"lines", Topic::lines}, {"video", Topic::video},
};
}  // namespace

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
    std::fprintf(stderr, "[%s] ", name);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
}

}  // namespace pc
