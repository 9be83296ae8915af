#pragma once
// One connection to a console socket: waiting for its hello, or the attached
// sysop. Frames out wait in its send buffer; frames in are read in pieces.
#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "pc/core/send_buffer.h"
#include "pc/host/console/console_frames.h"

namespace pc {

// One connection: waiting for its hello, or the attached sysop.
struct ConsolePeer {
    int fd = -1;
    pid_t pid = 0;
    uid_t uid = 0;
    int64_t since_ns = 0;
    console_wire::FrameReader reader;
    SendBuffer out;
    bool gone = false;
    // Another user: refused once its hello has been read, so closing leaves
    // nothing unread behind, which would reset the connection before the
    // refusal is read.
    bool stranger = false;
    size_t backlog() const { return out.waiting(); }
    // Frames are made as text, then queued.
    void queue(const std::string& frames) { out.append(frames.data(), frames.size()); }
};

// Sends what it can of what waits; marks the peer gone when its socket is.
void write_out(ConsolePeer& p);
// Closes a connection; what it sent and we never read is taken first, so
// our last frame reaches it rather than a reset.
void close_peer(std::unique_ptr<ConsolePeer>& p);
// A short answer and the end of the connection.
void answer_and_close(std::unique_ptr<ConsolePeer>& p, const std::string& frames);

// Reads at most max_bytes into frames, calling handle for each; marks the
// peer gone at its end of input, an error or a bad stream.
template <typename Handle>
void read_frames(ConsolePeer& p, size_t max_bytes, Handle handle) {
    using console_wire::FrameReader;
    uint8_t buf[512];
    while (!p.gone && max_bytes > 0) {
        size_t want = max_bytes < sizeof buf ? max_bytes : sizeof buf;
        ssize_t n = ::recv(p.fd, buf, want, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            p.gone = true;
            return;
        }
        max_bytes -= size_t(n);
        size_t off = 0;
        while (off < size_t(n) && !p.gone) {
            size_t used = 0;
            FrameReader::Status st = p.reader.feed(buf + off, size_t(n) - off, used);
            off += used;
            if (st == FrameReader::Status::bad) p.gone = true;
            if (st == FrameReader::Status::frame && !handle(p.reader.frame())) p.gone = true;
        }
        if (size_t(n) < want) return;
    }
}

}  // namespace pc
