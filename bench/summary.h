#pragma once
// The closing summary of a bench program: one line per figure with its value,
// its anchor measured in the same run, their ratio and the goal.
#include <cstdio>

namespace bench {

// goal: the figure's target as text ("ratio >= 1.0", "<= +50 ms").
inline void summary_line(const char* figure, double value, double anchor, const char* unit,
                         const char* goal) {
    double ratio = anchor != 0 ? value / anchor : 0;
    std::printf(
        "summary | %-44s | value %10.2f %-5s | anchor %10.2f %-5s | ratio %7.3f | goal %s\n",
        figure, value, unit, anchor, unit, ratio, goal);
}

}  // namespace bench
