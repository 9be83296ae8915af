// The caller lines a machine's options name: COM1-COM4 behind the UARTs and
// the FOSSIL's. Nothing is opened here that the program has not asked for, except
// what already exists (inherited descriptors) or must wait for a caller (a
// listener is bound now).
#include <string>

#include "pc/core/machine.h"
#include "pc/host/line/line.h"
#include "pc/host/line/transports.h"
#include "pc/models/devices/serial_hardware.h"

namespace pc {

namespace {
// A stream the BBS or a service manager handed over as it is: with
// --telnet=server the line frames it and opens the negotiation itself.
bool served(const Config& c, const std::string& line) {
    return c.telnet_server && (line == "stdio" || line.rfind("fd:", 0) == 0);
}
}  // namespace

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
        auto line = std::make_unique<host::Line>(name, std::move(t), m.config.telnet,
                                                 served(m.config, line_text));
        line->set_charset(m.config.charset);
        devices::attach_com_line(m, i, std::move(line));
    }
    if (m.config.fossil) {
        std::string why;
        auto t = host::make_transport(*m.config.fossil, why);
        if (!t) {
            error = "FOSSIL: " + why;
            return false;
        }
        auto line = std::make_unique<host::Line>("FOSSIL", std::move(t), m.config.telnet,
                                                 served(m.config, *m.config.fossil));
        line->set_charset(m.config.charset);
        devices::attach_fossil_line(m, std::move(line));
    }
    return true;
}

void detach_lines(Machine& m) { devices::close_lines(m); }

}  // namespace pc
