#pragma once
// Tracing, compiled in and off by default; one flag per topic (--trace=ports,int,...).
#include <cstdint>
#include <string_view>

namespace pc {

enum class Topic : uint32_t { ports = 1, interrupts = 2, files = 4, lines = 8, video = 16 };

extern uint32_t trace_topics;
// Turns on the topics named in a comma-separated list; false when a name is unknown.
bool enable_trace(std::string_view list);
void trace_write(Topic topic, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#define PC_TRACE(topic, ...)                                   \
    do {                                                       \
        if (::pc::trace_topics & static_cast<uint32_t>(topic)) \
            ::pc::trace_write(topic, __VA_ARGS__);             \
    } while (0)

}  // namespace pc
