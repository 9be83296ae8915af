#pragma once
// The stand-in PC's core alone, made for one test: a clock the test moves, a
// console that records what the program prints, and a way to run code that
// may end the program. No BIOS, DOS or device is fitted.
#include <optional>
#include <string>

#include "pc/core/machine.h"
#include "pc/core/pc.h"

namespace test {

class CoreMachine {
public:
    explicit CoreMachine(pc::Config config = {},
                         int64_t wall_start_ns = pc::local_time_ns(2026, 12, 24, 12, 0, 0));
    pc::ManualClock clock;
    pc::Machine machine;
    pc::StringConsole& console;

    // Runs f; the exit status when it ended the program, nothing when it returned.
    template <typename F>
    std::optional<int> run(F&& f) {
        try {
            f();
        } catch (const pc::ProgramExit& e) {
            return e.status;
        }
        return std::nullopt;
    }

private:
    pc::MachineScope scope_;
};

}  // namespace test
