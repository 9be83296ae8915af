/*
 * Finds a drive letter's host directory, ignoring case, with "/" as fallback.
 */
#include "pc/core/config.h"

namespace pc {

std::string Config::drive_root(char letter) const {
    int i = (letter | 0x20) - 'a';
    if (i < 0 || i >= 26 || drives[size_t(i)].empty()) return "/";
    return drives[size_t(i)];
}

}  // namespace pc
