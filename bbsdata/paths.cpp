/*
 * Holds the shared directories and lock switch, and joins paths within a fixed length.
 */
#include <cstring>

#include "bbsdata/datafile.h"

char main_dir[dir_size] = {};
char node_dir[dir_size] = {};
int16_t share_installed = 0;

char* path_join(char* out, const char* dir, const char* name) {
    size_t dir_len = std::strlen(dir);
    // An empty dir gets a backslash too, so NODE.DAT becomes \NODE.DAT.
    const char* separator = dir_len == 0 || dir[dir_len - 1] != '\\' ? "\\" : "";
    size_t total = dir_len + std::strlen(separator) + std::strlen(name);
    if (total > dir_size - 1) {
        out[0] = '\0';
        datafile_error("Path too long: %s%s%s", dir, separator, name);
        return out;
    }
    // memmove permits out and dir to overlap.
    std::memmove(out, dir, dir_len);
    std::strcpy(out + dir_len, separator);
    std::strcat(out, name);
    return out;
}
