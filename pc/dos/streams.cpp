#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "pc/dos/files.h"
#include "pc/dos/modes.h"
#include "pc/trace.h"

namespace pc::dos {

namespace {

constexpr char ctrl_z = 0x1A;
constexpr char cr = '\r';
constexpr char lf = '\n';

// A stream in DOS text mode: the translation sits between the C stream and
// the descriptor, so the stream's buffer holds the text as the door reads it.
struct TextFile {
    int fd = -1;
    bool at_end = false;  // a Ctrl-Z was read; only a seek reads on
};

// Text streams have no fileno; their handles are kept here.
std::vector<std::pair<FILE*, int>>& text_handles() {
    static std::vector<std::pair<FILE*, int>> handles;
    return handles;
}

ssize_t text_read(void* cookie, char* buf, size_t size) {
    auto* t = static_cast<TextFile*>(cookie);
    while (!t->at_end) {
        ssize_t n = ::read(t->fd, buf, size);
        if (n <= 0) return n;
        size_t kept = 0;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == ctrl_z) {
                t->at_end = true;
                break;
            }
            if (buf[i] != cr) buf[kept++] = buf[i];
        }
        if (kept > 0) return ssize_t(kept);
    }
    return 0;
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

ssize_t text_write(void* cookie, const char* buf, size_t size) {
    auto* t = static_cast<TextFile*>(cookie);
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

int text_seek(void* cookie, off64_t* pos, int whence) {
    auto* t = static_cast<TextFile*>(cookie);
    off_t r = ::lseek(t->fd, off_t(*pos), whence);
    if (r < 0) return -1;
    *pos = r;
    t->at_end = false;
    return 0;
}

int text_close(void* cookie) {
    auto* t = static_cast<TextFile*>(cookie);
    auto& handles = text_handles();
    for (size_t i = 0; i < handles.size(); ++i) {
        if (handles[i].second == t->fd) {
            handles.erase(handles.begin() + long(i));
            break;
        }
    }
    int r = ::close(t->fd);
    delete t;
    return r;
}

FILE* text_stream(int fd, const char* stdio_mode) {
    auto* t = new TextFile{fd, false};
    FILE* f = ::fopencookie(t, stdio_mode, {text_read, text_write, text_seek, text_close});
    if (!f) {
        delete t;
        return nullptr;
    }
    // The DOS program has one thread: its text is read a character at a
    // time, and a lock per character would cost more than the read itself.
    __fsetlocking(f, FSETLOCKING_BYCALLER);
    text_handles().emplace_back(f, fd);
    return f;
}

FILE* open_stream(const char* dos_path, const OpenMode& mode) {
    if (!mode.valid) {
        errno = EINVAL;
        return nullptr;
    }
    std::string path = host_path(dos_path);
    int fd = ::open(path.c_str(), mode.flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        int e = errno;
        PC_TRACE(Topic::files, "open %s -> %s: %s\n", dos_path, path.c_str(), std::strerror(e));
        errno = dos_errno(e);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EACCES;  // DOS: access denied
        return nullptr;
    }
    FILE* f = mode.text ? text_stream(fd, mode.stdio) : ::fdopen(fd, mode.stdio);
    if (!f) {
        int e = errno;
        ::close(fd);
        errno = e;
        return nullptr;
    }
    PC_TRACE(Topic::files, "open %s -> %s fd %d\n", dos_path, path.c_str(), fd);
    return f;
}

}  // namespace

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
    for (const auto& [f, fd] : text_handles())
        if (f == stream) return fd;
    return ::fileno(stream);
}

}  // namespace pc::dos
