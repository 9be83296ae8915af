#pragma once
// A caller's wire made for a test: no descriptors, everything in memory. What
// the program sends collects in `sent`, what the caller types waits in
// `typed`, and the modem wires and the host's backpressure are the test's to set.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/host/line/transport.h"

namespace test {

struct ScriptedWire {
    std::string sent;
    std::string typed;
    std::string answer;        // typed by the caller once the door has sent something...
    std::string answer_after;  // ...or, when set, once this text has gone out
    pc::host::ModemInputs modem{true, true, true, false};
    bool is_socket = false;   // telnet framing applies when the machine has it
    bool modem_wires = true;  // a modem line: its carrier can fall while it takes bytes
    bool starts_negotiation = true;
    bool hung_up = false;            // the caller has gone: reads and writes fail
    std::string hang_up_after;       // when set, the caller goes once this text has gone out
    size_t accept_bytes = SIZE_MAX;  // how much more the host takes before it blocks
    bool opened = false;
    bool closed = false;
    bool dtr = false;
    bool rts = false;
    std::vector<pc::host::LineFormat> formats;
    int writes = 0;  // write calls that reached the host
};

std::unique_ptr<pc::host::Transport> scripted_transport(std::shared_ptr<ScriptedWire> wire);

}  // namespace test
