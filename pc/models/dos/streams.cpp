#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "pc/core/fd_write.h"
#include "pc/core/trace.h"
#include "pc/models/dos/files.h"
#include "pc/models/dos/modes.h"

namespace pc::dos {

namespace {

constexpr char ctrl_z = 0x1A;
constexpr char cr = '\r';
constexpr char lf = '\n';

// A stream of ours: DOS text mode sits between the C stream and the
// descriptor, so the stream's buffer holds the text as the program reads it;
// in binary mode the bytes pass as they are. Every stream is one of these,
// so each is known until it is closed (fcloseall, the handle of a stream).
struct HostFile {
    int fd = -1;
    bool text = true;
    bool at_end = false;  // a Ctrl-Z was read; only a seek reads on
};

// The streams open now, with their handles. Never destroyed: a record
// file with static storage may close its stream after static destruction began.
std::vector<std::pair<FILE*, HostFile*>>& open_streams() {
    static auto* streams = new std::vector<std::pair<FILE*, HostFile*>>;
    return *streams;
}

HostFile* host_file(FILE* stream) {
    for (const auto& [f, t] : open_streams())
        if (f == stream) return t;
    return nullptr;
}

ssize_t file_read(void* cookie, char* buf, size_t size) {
    auto* t = static_cast<HostFile*>(cookie);
    if (!t->text) return ::read(t->fd, buf, size);
    while (!t->at_end) {
        ssize_t n = ::read(t->fd, buf, size);
        if (n <= 0) return n;
        if (auto* z = static_cast<char*>(std::memchr(buf, ctrl_z, size_t(n)))) {
            t->at_end = true;
            n = z - buf;
        }
        // The CRs are taken out; the runs between them move down whole.
        char* kept = static_cast<char*>(std::memchr(buf, cr, size_t(n)));
        if (!kept) kept = buf + n;
        for (char *p = kept, *end = buf + n; p < end;) {
            ++p;  // past the CR
            auto* next = static_cast<char*>(std::memchr(p, cr, size_t(end - p)));
            char* upto = next ? next : end;
            std::memmove(kept, p, size_t(upto - p));
            kept += upto - p;
            p = upto;
        }
        if (kept > buf) return kept - buf;
    }
    return 0;
}

ssize_t file_write(void* cookie, const char* buf, size_t size) {
    auto* t = static_cast<HostFile*>(cookie);
    if (!t->text) return write_all(t->fd, buf, size) ? ssize_t(size) : -1;
    char out[1024];
    size_t used = 0;
    for (size_t i = 0; i < size; ++i) {
        if (used + 2 > sizeof out) {
            if (!write_all(t->fd, out, used)) return -1;
            used = 0;
        }
        if (buf[i] == lf) out[used++] = cr;
        out[used++] = buf[i];
    }
    if (!write_all(t->fd, out, used)) return -1;
    return ssize_t(size);
}

int file_seek(void* cookie, off64_t* pos, int whence) {
    auto* t = static_cast<HostFile*>(cookie);
    off_t r = ::lseek(t->fd, off_t(*pos), whence);
    if (r < 0) return -1;
    *pos = r;
    t->at_end = false;
    return 0;
}

int file_close(void* cookie) {
    auto* t = static_cast<HostFile*>(cookie);
    auto& streams = open_streams();
    for (size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].second == t) {
            streams.erase(streams.begin() + long(i));
            break;
        }
    }
    int r = ::close(t->fd);
    delete t;
    return r;
}

FILE* host_stream(int fd, const OpenMode& mode) {
    auto* t = new HostFile{fd, mode.text, false};
    FILE* f = ::fopencookie(t, mode.stdio, {file_read, file_write, file_seek, file_close});
    if (!f) {
        delete t;
        return nullptr;
    }
    // The DOS program has one thread: its files are read a character at a
    // time, and a lock per character would cost more than the read itself.
    __fsetlocking(f, FSETLOCKING_BYCALLER);
    open_streams().emplace_back(f, t);
    return f;
}

FILE* open_stream(const char* dos_path, const OpenMode& mode) {
    if (!mode.valid) {
        errno = EINVAL;
        return nullptr;
    }
    std::string path = host_path(dos_path);
    // DOS opens files only: a device, FIFO or directory in a file's place is
    // access denied, found before the open (a FIFO's open would wait for a
    // peer, a device's may act on it) and again after it (it may have been
    // swapped in between).
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        PC_TRACE(Topic::files, "open %s -> %s: not a file", dos_path, path.c_str());
        errno = EACCES;
        return nullptr;
    }
    int fd = ::open(path.c_str(), mode.flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        int e = errno;
        PC_TRACE(Topic::files, "open %s -> %s: %s", dos_path, path.c_str(), std::strerror(e));
        errno = dos_errno(e);
        return nullptr;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = host_stream(fd, mode);
    if (!f) {
        int e = errno;
        ::close(fd);
        errno = e;
        return nullptr;
    }
    PC_TRACE(Topic::files, "open %s -> %s fd %d", dos_path, path.c_str(), fd);
    return f;
}

}  // namespace

bool open_may_succeed_later(int dos_error) {
    switch (dos_error) {
        case EMFILE:
        case ENFILE:
        case ENOMEM:
        case EINTR:
        case EAGAIN:
        case EBUSY:
        case ETXTBSY: return true;
        default: return false;
    }
}

int dos_errno(int host_errno) {
    switch (host_errno) {
        case ENOENT:
        case ENOTDIR: return ENOENT;  // file not found, path not found
        case EISDIR: return EACCES;
        default: return host_errno;
    }
}

FILE* fopen(const char* dos_path, const char* mode) {
    return open_stream(dos_path, parse_mode(mode));
}

FILE* fsopen(const char* dos_path, const char* mode, int) { return fopen(dos_path, mode); }

FILE* fsopen_or_create(const char* dos_path, int) {
    OpenMode m = parse_mode("r+b");
    m.flags |= O_CREAT;
    return open_stream(dos_path, m);
}

int handle(FILE* stream) {
    if (!stream) return -1;
    if (HostFile* t = host_file(stream)) return t->fd;
    return ::fileno(stream);
}

size_t read_whole(void* buf, size_t size, size_t count, FILE* stream) {
    HostFile* t = host_file(stream);
    if (!t || t->text || size == 0 || count > SIZE_MAX / size)
        return std::fread(buf, size, count, stream);
    // Anything the stream holds goes first, so the file is what is read.
    std::fflush(stream);
    long pos = std::ftell(stream);
    if (pos < 0) return 0;
    auto* out = static_cast<char*>(buf);
    size_t want = size * count, got = 0;
    while (got < want) {
        ssize_t n = ::pread(t->fd, out + got, want - got, off_t(pos) + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    // The stream then stands past what was read, as after fread.
    std::fseek(stream, pos + long(got), SEEK_SET);
    return got / size;
}

int close_all() {
    int closed = 0;
    while (!open_streams().empty()) {
        FILE* f = open_streams().back().first;
        open_streams().pop_back();
        std::fclose(f);
        ++closed;
    }
    return closed;
}

}  // namespace pc::dos
