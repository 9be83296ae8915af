#pragma once
// The locked transfer behind locked_read and locked_write, with why it ended,
// so a record file knows whether waiting can help.
#include <cstddef>
#include <cstdio>

enum class TransferOutcome {
    done,          // every item moved
    lock_refused,  // another holder kept the range through every attempt
    failed,        // cannot succeed by waiting: end of file, I/O error, disk full, no locks
};

struct TransferResult {
    TransferOutcome outcome = TransferOutcome::failed;
    size_t items = 0;
};

// Reads into `in` when it is not null, else writes from `out`.
TransferResult locked_transfer(void* in, const void* out, size_t size, size_t count, FILE* stream);

constexpr int lock_attempts = 60;
constexpr int open_attempts = 60;
constexpr unsigned retry_pause_ms = 1000;
