#pragma once
// One line on standard error for each call, when that is a log (the journal
// under systemd, a file, a pipe) rather than a terminal: where, who, on which
// line, what became of the call, the exit status and how long it took. Only
// the caller's name of what the drop file says.
#include <cstdint>
#include <string>

#include "pc/core/machine.h"

namespace pc {

struct CallRecord {
    std::string node;     // the directory the program started in
    std::string caller;   // as the program names it, CP437
    std::string line;     // "FOSSIL fd:3", "COM1 /dev/ttyS0", "local"
    std::string outcome;  // passed, locked, fatal, carrier lost, signal, ended
    int status = 0;
    int64_t elapsed_ms = 0;
};

// The record of a call that has ended with `status`, before its lines close.
CallRecord record_call(Machine& m, const std::string& node, int status, bool signalled);
// The log line, without its line end: fields as name=value, the text ones
// quoted, with no control character and no quote of their own.
std::string call_log_line(const char* program, const CallRecord& r);

}  // namespace pc
