// The caller lines a machine's options name: COM1-COM4 behind the UARTs and
// the FOSSIL's. Nothing is opened here that a door has not asked for, except
// what already exists (inherited descriptors) or must wait for a caller (a
// listener is bound now).
#include <string>

#include "pc/devices/hardware.h"
#include "pc/host/line.h"
#include "pc/host/transports.h"
#include "pc/machine.h"

namespace pc {

bool attach_lines(Machine& m, std::string& error) {
    for (int i = 0; i < 4; ++i) {
        std::string why;
        const std::string& line_text = m.config.com[size_t(i)].line;
        auto t = host::make_transport(line_text, why);
        std::string name = "COM" + std::to_string(i + 1);
        if (!t) {
            error = name + ": " + why;
            return false;
        }
        devices::attach_com_line(
            m, i, std::make_unique<host::Line>(name, std::move(t), m.config.telnet));
    }
    if (m.config.fossil) {
        std::string why;
        auto t = host::make_transport(*m.config.fossil, why);
        if (!t) {
            error = "FOSSIL: " + why;
            return false;
        }
        devices::attach_fossil_line(
            m, std::make_unique<host::Line>("FOSSIL", std::move(t), m.config.telnet));
    }
    return true;
}

void detach_lines(Machine& m) {
    devices::close_lines(m);
}

}  // namespace pc
