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
// the port. Null with a message when the text is not a line, or when a
// descriptor handed over (fd:N, stdio) is no caller's: a listening or
// datagram socket, one with no connection, a pipe or a file (those two only
// when `byte_stream` says the sysop chose how they are framed).
std::unique_ptr<Transport> make_transport(const std::string& line, std::string& error,
                                          bool byte_stream = false);

// Whether a descriptor handed over can be a caller's line (see make_transport);
// why not, otherwise.
bool is_callers_descriptor(int fd, bool byte_stream, std::string& why);

// Whether a descriptor the program was handed as its caller's socket is
// one: open and inherited (not close-on-exec, as none of the program's own
// is), a socket, and a caller's connection as above; why not, otherwise.
bool is_handed_socket(int fd, std::string& why);
// The same for the caller's serial or pty line: open, inherited, a terminal.
bool is_handed_terminal(int fd, std::string& why);

// Names and IPv4 or IPv6 literals, as getaddrinfo resolves them; a list to
// free with freeaddrinfo, or false with a message.
bool resolve(const std::string& host, int port, bool passive, addrinfo** out, std::string& error);

std::unique_ptr<Transport> make_tty_transport(const std::string& path);
// A serial or pty line handed over open as fd: set up as a path's line is,
// and at the end given back as it came, then closed.
std::unique_ptr<Transport> make_tty_fd_transport(int fd);
std::unique_ptr<Transport> make_fd_transport(int fd);
// A bound listener; `where` names it ("ADDR:PORT"), `wait_s` bounds the wait (0: none).
std::unique_ptr<Transport> make_listen_transport(int listen_fd, std::string where = "",
                                                 int wait_s = 0);
std::unique_ptr<Transport> make_connect_transport(const std::string& host, int port);
std::unique_ptr<Transport> make_stdio_transport();

}  // namespace pc::host
