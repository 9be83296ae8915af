#pragma once
// The host lines behind one syntax: a tty or pty path, fd:N, listen:ADDR:PORT,
// connect:ADDR:PORT, stdio.
#include <memory>
#include <string>

#include "pc/host/line/transport.h"

struct addrinfo;

namespace pc::host {

// Builds the transport a LINE names. Nothing that reaches a device is opened
// here; a listener is bound now so callers can connect before the program opens
// the port. Null with a message when the text is not a line.
std::unique_ptr<Transport> make_transport(const std::string& line, std::string& error);

// Names and IPv4 or IPv6 literals, as getaddrinfo resolves them; a list to
// free with freeaddrinfo, or false with a message.
bool resolve(const std::string& host, int port, bool passive, addrinfo** out, std::string& error);

std::unique_ptr<Transport> make_tty_transport(const std::string& path);
std::unique_ptr<Transport> make_fd_transport(int fd);
// A bound listener; `where` names it ("ADDR:PORT"), `wait_s` bounds the wait (0: none).
std::unique_ptr<Transport> make_listen_transport(int listen_fd, std::string where = "",
                                                 int wait_s = 0);
std::unique_ptr<Transport> make_connect_transport(const std::string& host, int port);
std::unique_ptr<Transport> make_stdio_transport();

}  // namespace pc::host
