/*
 * Moves fixed-size records between a caller's buffer and a shared file, addressed by record number
 * from 1. Opening stores the upper-cased path, which both the error messages and the reopen after
 * a refused lock use. Reads and writes share one loop, which ends when the transfer is done or has
 * failed and goes round again after a reopen.
 */
#include <cerrno>
#include <climits>
#include <cstring>

#include "bbsdata/datafile.h"
#include "bbsdata/transfer.h"
#include "pc/models/dos/files.h"

void RecordFile::open_path(const char* path) {
    if (is_open) close();
    // The scan stops at 81, so 80 characters still fit with their terminator; a longer path is
    // refused with the object closed and file_path unchanged.
    size_t len = strnlen(path, sizeof file_path);
    if (len > sizeof file_path - 1) {
        datafile_error("Path too long: %.*s", int(len), path);
        return;
    }
    // A reopen passes file_path itself, which needs no copy.
    if (path != file_path) std::memmove(file_path, path, len + 1);
    for (char* p = file_path; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    FILE* stream = open_shared(file_path, "r+b", pc::dos::sh_denyno);
    if (!stream && errno == ENOENT) stream = open_shared(file_path, "w+b", pc::dos::sh_denyno);
    if (!stream) {
        datafile_error("Unable to open: %s", file_path);
        return;
    }
    // Records go straight between the record buffer and the file, one read or
    // write call each, so every transfer sees what other nodes wrote.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    fp = stream;
    is_open = 1;
}

namespace {

// Byte offset of record n when the whole record lies below 2^31.
bool record_offset(int32_t n, size_t size, long* offset) {
    if (n < 1) return false;
    // 64 bits keep the product from overflowing: with 1024-byte records, n = 2097152 ends exactly
    // at 2147483647 and passes, while the next is refused.
    int64_t start = int64_t{n - 1} * int64_t(size);
    if (start + int64_t(size) - 1 > INT32_MAX) return false;
    *offset = long(start);
    return true;
}

}  // namespace

bool RecordFile::read_record(int32_t n, void* record, size_t size) {
    return transfer_record(Direction::read, n, record, nullptr, size);
}

bool RecordFile::write_record(int32_t n, const void* record, size_t size) {
    return transfer_record(Direction::write, n, nullptr, record, size);
}

bool RecordFile::transfer_record(Direction d, int32_t n, void* in, const void* out, size_t size) {
    for (;;) {
        // A reopen that failed leaves the object closed, which ends the loop here.
        if (!is_open) return false;
        long offset = 0;
        // Starts out as failed, so a record number out of range or a failed seek goes straight to
        // the error report.
        TransferResult r;
        if (record_offset(n, size, &offset) && std::fseek(fp, offset, SEEK_SET) == 0)
            r = locked_transfer(in, out, size, 1, fp);
        if (r.outcome == TransferOutcome::done) return true;
        if (r.outcome == TransferOutcome::failed) {
            datafile_error(d == Direction::read ? "Unable to read record %ld of %s"
                                                : "Unable to write record %ld of %s",
                           long{n}, file_path);
            return false;
        }
        open_path(file_path);  // the range stayed locked: reopen and wait again
    }
}

int32_t RecordFile::count_records(size_t size) {
    if (!is_open) return 0;
    long pos = std::ftell(fp);
    if (pos < 0 || std::fseek(fp, 0, SEEK_END) != 0) return 0;
    long length = std::ftell(fp);
    std::fseek(fp, pos, SEEK_SET);
    if (length < 0) return 0;
    if (length > INT32_MAX) length = INT32_MAX;
    // Division drops a partial last record: 2500 bytes of 1024-byte records count as 2.
    return int32_t(length / long(size));
}

void RecordFile::close() {
    if (!is_open) return;
    std::fclose(fp);
    fp = nullptr;
    is_open = 0;
}
