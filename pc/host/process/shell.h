#pragma once
// The host's command interpreter on a terminal, for the drop to the shell:
// run by the program on its own console, or by an attached sysop's client.
#include <cstddef>

namespace pc::host {

// Shows `banner` on the terminal fd, then runs $SHELL (else /bin/sh) with
// the terminal as standard input, output and error and as its foreground
// process group, and waits for it. `close_fds` are closed in the child. An
// interpreter that cannot start says so on the terminal and waits for Enter.
// The interpreter's exit status, or -1 when it could not start. When
// `hang_up` turns true meanwhile (the program is asked to end), the shell's
// process group is hung up as its terminal going away would, and killed after
// a grace period, so the shell never holds that end up.
int run_shell_on(int fd, const char* banner, const int* close_fds, size_t close_count,
                 bool (*hang_up)() = nullptr);

}  // namespace pc::host
