/*
 * Each helper wraps a transport in a Line and hands that Line to the machine. The scripted ones
 * return a ScriptedWire that the transport shares, so the test can still type and inspect traffic
 * after the Line is moved away.
 */
#include "support/scripted_line.h"

#include <unistd.h>

#include "pc/host/line/line.h"
#include "pc/host/line/transports.h"
#include "pc/launch/lines.h"
#include "support/fd_line.h"

namespace test {

std::shared_ptr<ScriptedWire> attach_scripted_com(pc::Machine& m, int index, bool telnet) {
    auto w = std::make_shared<ScriptedWire>();
    // This also makes has_modem_wires() false, whatever modem_wires says.
    w->is_socket = telnet;
    pc::attach_com_line(m, index,
                        std::make_unique<pc::host::Line>("COM" + std::to_string(index + 1),
                                                         scripted_transport(w), telnet));
    return w;
}

std::shared_ptr<ScriptedWire> attach_scripted_fossil(pc::Machine& m, bool telnet) {
    auto w = std::make_shared<ScriptedWire>();
    w->is_socket = telnet;
    pc::attach_fossil_line(
        m, std::make_unique<pc::host::Line>("FOSSIL", scripted_transport(w), telnet));
    return w;
}

// The line gets a duplicate of fd, so the caller still owns the original and must close it.
void attach_fd_line(pc::Machine& m, int index, int fd) {
    pc::attach_com_line(
        m, index,
        std::make_unique<pc::host::Line>("COM" + std::to_string(index + 1),
                                         pc::host::make_fd_transport(::dup(fd)), false));
}

}  // namespace test
