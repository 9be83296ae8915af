#pragma once
// --console=socket:PATH: the local screen and keyboard served on a Unix
// socket, for a sysop who attaches with --attach=PATH. While nobody is
// attached the program runs as headless; the page is kept in video memory.
#include <string>

namespace pc {

class Machine;

// Binds the console socket the machine options name (owner-only) and makes
// it the machine's console; CON output still goes to the console it replaces
// too (headless). A stale socket is replaced; a live one, or anything else at
// the path, is refused with a message.
bool start_socket_console(Machine& m, std::string& error);
// Tells an attached sysop the program ended with `status`, closes and removes
// the socket. Nothing when the console is not a socket.
void stop_socket_console(Machine& m, int status);
// The drop to the shell while the console is a socket: runs in the attached
// client and waits for it (-1 when nobody is attached). False when the
// console is not a socket.
bool socket_console_shell(Machine& m, const char* banner, int& status);

// The sysop's side: attach this terminal to the console at PATH, until
// Ctrl-] or the program's end. The process's exit status.
int attach_to_console(const std::string& path, const char* program_name);
// Lists the live consoles in DIR on standard output. The exit status.
int list_consoles(const std::string& dir, const char* program_name);

}  // namespace pc
