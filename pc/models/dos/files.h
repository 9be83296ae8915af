#pragma once
// DOS file services for the program: DOS paths on the host's file system, C
// streams in binary and DOS text mode, shared opens and record locks (what a
// door calls is mirwaykit/files.h: fopen, fsopen, lock, unlock).
#include <cstdint>
#include <cstdio>
#include <string>

#include "mirwaykit/files.h"

namespace pc::dos {

// DOS file attributes (INT 21h 43h).
constexpr unsigned attr_readonly = 0x01;
constexpr unsigned attr_directory = 0x10;
constexpr unsigned attr_archive = 0x20;

// C:\TRIBBS\MWORK\USERS.DAT -> host path: drive mapped by --drive, backslashes
// to slashes, each component matched case-insensitively against what exists.
// A component that does not exist keeps the case given; a path without a
// drive and without a leading backslash is relative to the current directory.
// "." and ".." are resolved as DOS does, within the drive: ".." at its root
// stays there (a relative path climbs no higher than the drive's root either);
// symbolic links on the way are followed as they are.
std::string host_path(const char* dos_path);

// Opens for reading and writing in binary mode, creating the file when it is
// missing and never emptying one that exists (DOS "open or create"), so a
// file another node has just created keeps what it wrote.
FILE* fsopen_or_create(const char* dos_path, int share);

// The DOS handle behind a stream of ours; -1 when there is none.
int handle(FILE* stream);

// fread as the run time does it on an unbuffered binary stream: one DOS read
// of the whole count at the stream's position, which then moves past what was
// read. (The host's C library would read such a stream a byte per call.) A
// text stream, or one not of ours, goes through fread.
size_t read_whole(void* buf, size_t size, size_t count, FILE* stream);

// The run time's fcloseall: closes every stream these calls opened that is
// still open (a file being shown when the program was ended, say); the
// number closed.
int close_all();

// INT 21h 43h 00h: 0 and the attributes when the name exists (file or directory), else -1.
int get_attributes(const char* dos_path, unsigned* attributes);

// Whether an open that failed with this errno (as dos_errno gives it) may
// succeed when tried again. No opener here can deny another (deny modes are
// not enforced), so only a want of descriptors or memory passes; access
// denied, a directory or device in a file's place, a missing path do not.
bool open_may_succeed_later(int dos_error);

// errno of a failed host call as the program sees it from DOS: file or path not
// found is ENOENT; everything else keeps a value of its own.
int dos_errno(int host_errno);

}  // namespace pc::dos
