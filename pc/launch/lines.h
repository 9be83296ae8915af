#pragma once
// The caller lines of a machine: behind COM1-COM4 and the FOSSIL, owned here,
// attached to the devices as their peers and served by the machine's loop.
// A line may be attached at start or later (a line a drop file names).
// Their waits on the host (a listener's caller, a connection) go through the
// machine's one wait, with the console drawn and the sysop heard.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "pc/core/machine.h"
#include "pc/host/line/line.h"

namespace pc {

class Lines final : public Part, public host::HostWait {
public:
    static constexpr int fossil_index = 4;
    explicit Lines(Machine& m) : m_(m) {}
    ~Lines() override;

    // The line behind COM1-COM4 (index 0-3) or the FOSSIL (fossil_index):
    // it reports to the console, waits through the machine, and is served.
    void attach(int index, std::unique_ptr<host::Line> line);
    host::Line* line(int index) const;
    // The descriptors of every line, open or not yet (the console is never one).
    std::vector<int> fds() const;
    // An end signal: every line loses its carrier.
    void lose_carrier();
    // Everything the program sent has been handed to the host.
    bool handed_over() const;
    // A line that was open has lost its caller (a hang-up, a dropped carrier).
    bool carrier_lost() const;
    // Drains for a few seconds at most while the host takes it, then closes.
    void close();

    bool wait_for_caller(int fd, int bound_s, const std::string& where) override;
    bool wait_for(int fd, short events, int timeout_ms) override;

private:
    Machine& m_;
    std::array<std::unique_ptr<host::Line>, 5> lines_{};
};

// The machine's lines (fitted the first time they are asked for).
Lines& lines(Machine& m);

// The lines the machine options name, attached; false with a message when
// one of them is not a line.
bool attach_lines(Machine& m, std::string& error);
void attach_com_line(Machine& m, int index, std::unique_ptr<host::Line> line);
void attach_fossil_line(Machine& m, std::unique_ptr<host::Line> line);

}  // namespace pc
