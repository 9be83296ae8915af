#pragma once
// A stand-in PC made for one test: a clock the test moves, a console that
// records what the door prints, and a way to run door code that may exit.
#include <optional>
#include <string>

#include "pc/core/machine.h"
#include "pc/core/pc.h"

namespace test {

class TestMachine {
public:
    explicit TestMachine(pc::Config config = {},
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

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file (creating parent directories) and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

}  // namespace test
