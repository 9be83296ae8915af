#include "pc/host/console/console_peer.h"

#include <unistd.h>

namespace pc {

void write_out(ConsolePeer& p) {
    if (p.gone) return;
    bool alive = p.out.send_with([&p](const uint8_t* data, size_t size) -> ssize_t {
        for (;;) {
            ssize_t n = ::send(p.fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return SendBuffer::would_block;
            return n <= 0 ? SendBuffer::gone : n;
        }
    });
    if (!alive) p.gone = true;
}

void close_peer(std::unique_ptr<ConsolePeer>& p) {
    if (!p) return;
    // At most a little: a client that keeps sending does not hold the end up.
    char scratch[256];
    for (int i = 0; i < 256 && ::recv(p->fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(p->fd);
    p.reset();
}

void answer_and_close(std::unique_ptr<ConsolePeer>& p, const std::string& frames) {
    p->queue(frames);
    write_out(*p);
    close_peer(p);
}

}  // namespace pc
