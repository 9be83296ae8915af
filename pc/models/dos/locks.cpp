#include <fcntl.h>

#include <cerrno>

#include "pc/core/machine.h"
#include "pc/core/pc.h"
#include "pc/models/dos/files.h"
#include "pc/models/dos/install.h"

namespace pc::dos {

namespace {

// DOS error codes of function 5Ch.
namespace dos_error {
constexpr uint16_t invalid_function = 0x01;
constexpr uint16_t invalid_handle = 0x06;
constexpr uint16_t lock_violation = 0x21;
constexpr uint16_t sharing_buffer_exceeded = 0x24;
}  // namespace dos_error

constexpr uint8_t lock_region = 0x00;
constexpr uint8_t unlock_region = 0x01;

uint16_t error_of(int host_errno) {
    switch (host_errno) {
        case EAGAIN:
        case EACCES: return dos_error::lock_violation;
        case EBADF: return dos_error::invalid_handle;
        case ENOLCK: return dos_error::sharing_buffer_exceeded;
        default: return dos_error::invalid_function;
    }
}

int errno_of(uint16_t dos_error) {
    switch (dos_error) {
        case dos_error::lock_violation: return EACCES;
        case dos_error::invalid_handle: return EBADF;
        case dos_error::sharing_buffer_exceeded: return ENOLCK;
        default: return EINVAL;
    }
}

// INT 21h AH=5Ch: AL 00h lock / 01h unlock, BX handle, CX:DX offset, SI:DI
// length. Open-file-description locks conflict between two handles of one
// process as DOS handles do, and between processes (other nodes). A range
// another opener holds is waited for on the host, as SHARE retries a
// conflict before it reports it: taken the moment it is let go, a lock
// violation only when it is still held after the machine's lock wait.
void region_lock(Machine& m, Regs& r) {
    r.x.cflag = 1;
    if (!m.config.share || (r.h.al != lock_region && r.h.al != unlock_region)) {
        r.x.ax = dos_error::invalid_function;  // no SHARE: no record locks
        return;
    }
    uint32_t offset = uint32_t{r.x.cx} << 16 | r.x.dx;
    uint32_t length = uint32_t{r.x.si} << 16 | r.x.di;
    if (length == 0) {
        r.x.cflag = 0;  // covers no byte
        return;
    }
    struct flock fl {};
    fl.l_type = r.h.al == lock_region ? F_WRLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    int done = fl.l_type == F_UNLCK ? ::fcntl(r.x.bx, F_OFD_SETLK, &fl)
                                    : m.lock_wait(r.x.bx, fl, m.config.lock_wait_ms);
    if (done != 0) {
        r.x.ax = error_of(errno);
        return;
    }
    r.x.cflag = 0;
}

int request(uint8_t subfunction, FILE* stream, int32_t offset, int32_t length) {
    int h = handle(stream);
    if (h < 0 || h > 0xFFFF) {
        errno = EBADF;
        return -1;
    }
    if (offset < 0 || length < 0) {
        errno = EINVAL;
        return -1;
    }
    Regs r{};
    r.h.ah = 0x5C;
    r.h.al = subfunction;
    r.x.bx = uint16_t(h);
    r.x.cx = uint16_t(uint32_t(offset) >> 16);
    r.x.dx = uint16_t(offset);
    r.x.si = uint16_t(uint32_t(length) >> 16);
    r.x.di = uint16_t(length);
    int86(0x21, &r, &r);
    if (r.x.cflag) {
        errno = errno_of(r.x.ax);
        return -1;
    }
    return 0;
}

}  // namespace

int lock(FILE* stream, int32_t offset, int32_t length) {
    return request(lock_region, stream, offset, length);
}

int unlock(FILE* stream, int32_t offset, int32_t length) {
    return request(unlock_region, stream, offset, length);
}

void install_locks(Machine& m) {
    m.set_function(0x21, 0x5C, [&m](Regs& r) { region_lock(m, r); });
}

}  // namespace pc::dos
