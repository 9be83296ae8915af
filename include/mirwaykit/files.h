#pragma once
// The door's files by DOS path (C:\BBS\BULLETIN.TXT, the drives mapped by
// --drive; each name matched without regard to case): streams in binary or
// DOS text mode, opens shared with other nodes, and record locks.
#include <cstdint>
#include <cstdio>

#pragma GCC visibility push(default)

namespace pc::dos {

// DOS sharing modes (other nodes use deny-none).
constexpr int sh_compat = 0x00;
constexpr int sh_denyrw = 0x10;
constexpr int sh_denywr = 0x20;
constexpr int sh_denyrd = 0x30;
constexpr int sh_denyno = 0x40;

// fopen with DOS path and mode: r, w or a, then + and b or t in any order;
// text mode unless b is given. In text mode a CR is dropped on reading, a
// Ctrl-Z ends the file, and a LF is written as CR LF. Only regular files
// open: a directory, device or FIFO gives EACCES at once.
// On failure errno is ENOENT for a missing file or path, another value else.
// Every descriptor is close-on-exec.
FILE* fopen(const char* dos_path, const char* mode);
// A shared open (the run time's _fsopen) with a DOS sharing mode. Other
// openers are never denied: deny modes are accepted and not enforced.
FILE* fsopen(const char* dos_path, const char* mode, int share);

// INT 21h 5Ch: lock/unlock a byte range of the stream's file. 0 on success,
// -1 when refused (another holder overlaps: errno EACCES) or failed (another
// errno: EINVAL without SHARE or for a bad range, ENOLCK, EBADF).
int lock(FILE* stream, int32_t offset, int32_t length);
int unlock(FILE* stream, int32_t offset, int32_t length);

}  // namespace pc::dos

#pragma GCC visibility pop
