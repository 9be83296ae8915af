#include <cerrno>
#include <cstdint>
#include <cstring>

#include "bbsdata/datafile.h"
#include "bbsdata/transfer.h"
#include "pc/core/pc.h"
#include "pc/models/dos/files.h"

FILE* open_shared(const char* path, const char* mode, int share) {
    // "w+b" follows an "r+b" that found no file; by now another node may have
    // created it, and what that node wrote must stay.
    bool create = std::strcmp(mode, "w+b") == 0;
    int error = 0;
    for (int attempt = 0; attempt < open_attempts; ++attempt) {
        FILE* f =
            create ? pc::dos::fsopen_or_create(path, share) : pc::dos::fsopen(path, mode, share);
        if (f) return f;
        error = errno;
        if (error == ENOENT) return nullptr;
        // Another node's hold on the file is what the pause waits out; an
        // error no other opener caused stays as it is.
        if (!pc::dos::open_may_succeed_later(error)) break;
        pc::delay(retry_pause_ms);
    }
    errno = error;
    return nullptr;
}

namespace {

enum class LockOutcome { granted, refused, failed };

LockOutcome lock_range(FILE* stream, int32_t pos, int32_t len) {
    for (int attempt = 0; attempt < lock_attempts; ++attempt) {
        if (pc::dos::lock(stream, pos, len) == 0) return LockOutcome::granted;
        if (errno != EACCES) return LockOutcome::failed;  // ENOLCK, a bad range: waiting won't help
        pc::delay(retry_pause_ms);
    }
    return LockOutcome::refused;
}

}  // namespace

TransferResult locked_transfer(void* in, const void* out, size_t size, size_t count, FILE* stream) {
    TransferResult r;
    long pos = std::ftell(stream);
    uint64_t len = uint64_t(size) * count;
    if (pos < 0 || uint64_t(pos) + len > uint64_t(INT32_MAX) + 1) return r;  // past 2^31
    bool locking = share_installed == 1 && len != 0;
    if (locking) {
        LockOutcome lock = lock_range(stream, int32_t(pos), int32_t(len));
        if (lock == LockOutcome::refused) r.outcome = TransferOutcome::lock_refused;
        if (lock != LockOutcome::granted) return r;
    }
    std::clearerr(stream);
    if (in) {
        r.items = pc::dos::read_whole(in, size, count, stream);
    } else if (out) {
        r.items = std::fwrite(out, size, count, stream);
        // The record reaches the file while its range is still locked; a
        // write error that only shows at the flush is a failed transfer.
        if (std::fflush(stream) != 0 || std::ferror(stream)) r.items = 0;
    }
    if (locking) pc::dos::unlock(stream, int32_t(pos), int32_t(len));
    if (r.items == count) r.outcome = TransferOutcome::done;
    return r;
}

size_t locked_read(void* buf, size_t size, size_t count, FILE* stream) {
    return locked_transfer(buf, nullptr, size, count, stream).items;
}

size_t locked_write(const void* buf, size_t size, size_t count, FILE* stream) {
    return locked_transfer(nullptr, buf, size, count, stream).items;
}
