/*
 * Turns DOS paths into host paths by editing the text, then hands them to the host's C library and
 * stat.
 */
#include "pc/dos/files.h"

#include <sys/stat.h>

#include "pc/machine.h"

namespace pc::dos {

// A first cut: drive and slashes only; the full DOS semantics come later.
std::string host_path(const char* dos_path) {
    std::string in = dos_path;
    std::string root = "/";
    if (in.size() >= 2 && in[1] == ':') {
        // Without a machine there is no drive table, so every drive letter maps to the host root.
        root = has_machine() ? machine().config.drive_root(in[0]) : "/";
        in = in.substr(2);
    }
    for (char& c : in)
        if (c == '\\') c = '/';
    if (!in.empty() && in[0] == '/') return root + in;
    // With a drive, "C:A.DAT" is taken from the drive's root; without one, "A.DAT" stays relative
    // to the current directory.
    return dos_path[0] && dos_path[1] == ':' ? root + "/" + in : in;
}

FILE* fopen(const char* dos_path, const char* mode) {
    // Standard C has no "t" mode letter, so "rt" is passed on as "r".
    std::string m;
    for (const char* p = mode; *p; ++p)
        if (*p != 't') m += *p;
    return std::fopen(host_path(dos_path).c_str(), m.c_str());
}

FILE* fsopen(const char* dos_path, const char* mode, int) { return fopen(dos_path, mode); }

int lock(FILE*, int32_t, int32_t) { return 0; }
int unlock(FILE*, int32_t, int32_t) { return 0; }

int get_attributes(const char* dos_path, unsigned* attributes) {
    struct stat st {};
    if (::stat(host_path(dos_path).c_str(), &st) != 0) return -1;
    *attributes = S_ISDIR(st.st_mode) ? attr_directory : attr_archive;
    return 0;
}

}  // namespace pc::dos
