#pragma once
// Typed, shared access to the BBS's fixed-record files: one record file ties
// a stream to one record buffer; record n lies at (n-1) * size. Files open
// deny-none, and while SHARE is installed every transfer locks exactly its
// record's bytes, waiting while another node holds them.
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The BBS's main and node directories (up to 80 characters), set before any
// record file opens.
constexpr size_t dir_size = 81;
extern char main_dir[dir_size];
extern char node_dir[dir_size];

// 1 while SHARE is installed (detect_share); at 0 no byte-range lock is requested.
extern int16_t share_installed;

// Reports a record file that cannot be opened or transferred.
using DatafileErrorHook = void (*)(const char* fmt, ...);
extern DatafileErrorHook datafile_error;
// The message on the DOS console, without a line end, then exit status 1.
[[noreturn]] void default_error_report(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// out = dir, a backslash unless dir ends with one, and name. A result longer
// than 80 characters is refused through datafile_error (out is left empty).
char* path_join(char* out, const char* dir, const char* name);

// A DOS shared open, tried up to 60 times with 1000 ms between attempts; a
// missing file or path (errno ENOENT) and an error that no other opener can
// have caused (access denied, a directory in the file's place) give up at
// once. Mode "w+b" creates a missing file and never empties one that exists.
FILE* open_shared(const char* path, const char* mode, int share);

// One transfer under a lock on its byte range (while SHARE is installed);
// the number of whole items moved. A refused lock is tried 60 times, 1000 ms apart.
size_t locked_read(void* buf, size_t size, size_t count, FILE* stream);
size_t locked_write(const void* buf, size_t size, size_t count, FILE* stream);

// The stream and path half of a record file; DATAFILE adds the record.
class RecordFile {
public:
    int16_t is_open = 0;
    FILE* fp = nullptr;
    char file_path[81] = {};

    // Closes the stream if the object is open; nothing otherwise.
    void close();

protected:
    RecordFile() = default;
    ~RecordFile() { close(); }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    void open_path(const char* path);
    // false when the record was not moved (the object closed, or the transfer
    // could not succeed and the error hook returned).
    bool read_record(int32_t n, void* record, size_t size);
    bool write_record(int32_t n, const void* record, size_t size);
    int32_t count_records(size_t size);

private:
    enum class Direction { read, write };
    // One record moved into `in` (read) or from `out` (write), retried
    // through a reopen while another node holds its range.
    bool transfer_record(Direction d, int32_t n, void* in, const void* out, size_t size);
};

template <typename T>
class DATAFILE : public RecordFile {
public:
    T record{};

    // Opens the file for update, creating it when it does not exist; the
    // path is kept upper-cased in file_path.
    void open(const char* path) { open_path(path); }
    // Fills record with record n (from 1); record is unchanged when it fails.
    void read(int32_t n) {
        T staged{};
        if (read_record(n, &staged, sizeof(T))) record = staged;
    }
    // Writes record as record n, in place or at the end.
    void write(int32_t n) { write_record(n, &record, sizeof(T)); }
    // Whole records in the file; 0 while closed.
    int32_t record_count() { return count_records(sizeof(T)); }
};
