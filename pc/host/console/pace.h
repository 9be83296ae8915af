#pragma once
// How often a console is served while the program runs without waiting: its
// connections looked at every look_ns, its screen sent at most every draw_ns
// during bursts of output. A wait serves both at once (and only a wait
// takes keys).
#include <cstdint>

namespace pc {

class ConsolePace {
public:
    static constexpr int64_t look_ns = 10'000'000;
    static constexpr int64_t draw_ns = 40'000'000;

    // At a pump: whether to look for keys now.
    bool look_due(int64_t now_ns, bool fresh) {
        if (!fresh && now_ns - last_look_ns_ < look_ns) return false;
        last_look_ns_ = now_ns;
        return true;
    }
    bool draw_due(int64_t now_ns) const { return now_ns - last_draw_ns_ >= draw_ns; }
    void drawn(int64_t now_ns) { last_draw_ns_ = now_ns; }

private:
    int64_t last_look_ns_ = 0;
    int64_t last_draw_ns_ = 0;
};

}  // namespace pc
