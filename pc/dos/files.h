#pragma once
// DOS file services for the door: DOS paths on the host's file system, C
// streams in binary and DOS text mode, shared opens and record locks.
#include <cstdint>
#include <cstdio>
#include <string>

namespace pc::dos {

// DOS sharing modes (the door uses deny-none).
constexpr int sh_compat = 0x00;
constexpr int sh_denyrw = 0x10;
constexpr int sh_denywr = 0x20;
constexpr int sh_denyrd = 0x30;
constexpr int sh_denyno = 0x40;

// DOS file attributes (INT 21h 43h).
constexpr unsigned attr_readonly = 0x01;
constexpr unsigned attr_directory = 0x10;
constexpr unsigned attr_archive = 0x20;

// C:\TRIBBS\MWORK\USERS.DAT -> host path: drive mapped by --drive, backslashes
// to slashes, each component matched case-insensitively against what exists.
std::string host_path(const char* dos_path);

// fopen with DOS path and mode ("r", "rt", "r+b", "a+", ...). In text mode a
// CR is dropped on reading and a Ctrl-Z ends the file. A directory never opens.
// On failure errno is ENOENT for a missing file or path, another value else.
FILE* fopen(const char* dos_path, const char* mode);
// A shared open (the run time's _fsopen) with a DOS sharing mode.
FILE* fsopen(const char* dos_path, const char* mode, int share);

// INT 21h 5Ch: lock/unlock a byte range of the stream's file. 0 on success,
// -1 when refused (another holder overlaps) or failed; errno tells which.
int lock(FILE* stream, int32_t offset, int32_t length);
int unlock(FILE* stream, int32_t offset, int32_t length);

// INT 21h 43h 00h: 0 and the attributes when the name exists (file or directory), else -1.
int get_attributes(const char* dos_path, unsigned* attributes);

}  // namespace pc::dos
