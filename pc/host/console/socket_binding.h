#pragma once
// Where a console socket is bound: the path made absolute, a lock beside it
// held by the one door that owns it, the socket made there owner-only, a
// stale one replaced, and the socket removed at the end only while it is
// still ours.
#include <sys/types.h>

#include <string>

namespace pc {

struct SocketBinding {
    std::string path;
    int listen_fd = -1;
    int lock_fd = -1;  // PATH.lock, held while the door owns the path
    dev_t dev = 0;
    ino_t ino = 0;
};

// Binds and listens at s.path; false with a message. A stale socket is
// replaced; a live one, or anything else at the path, is refused.
bool bind_console(SocketBinding& s, std::string& error);
// Removes the socket unless someone else's is there by now.
void remove_socket(SocketBinding& s);

}  // namespace pc
