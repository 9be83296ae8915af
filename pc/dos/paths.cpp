/*
 * Turns a DOS path into a host path one component at a time, from the drive's root or, for a
 * relative path, from an empty string. While the components exist, each is replaced by the
 * directory entry that matches it without regard to case. After the first missing one the rest is
 * appended as given, so a file yet to be created still gets a path.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "pc/dos/files.h"
#include "pc/machine.h"

namespace pc::dos {

namespace {

// Folds A-Z only, whatever the locale; other bytes must match exactly.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    if (dir.back() == '/') return dir + std::string(name);
    return dir + "/" + std::string(name);
}

// The entry of dir whose name equals name but for the case of A-Z. An exact
// match wins; among several others the smallest name, so the choice is stable.
std::optional<std::string> find_entry(const std::string& dir, std::string_view name) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is missing still counts as an entry.
    if (::lstat(join(dir, name).c_str(), &st) == 0) return std::string(name);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* e = ::readdir(d)) {
        std::string_view entry = e->d_name;
        if (same_name(entry, name) && (!found || entry < *found)) found = std::string(entry);
    }
    ::closedir(d);
    return found;
}

// Without a machine, paths resolve on drive C with the host's root as the drive root.
char current_drive() { return has_machine() ? machine().config.current_drive : 'C'; }

std::string drive_root(char letter) {
    return has_machine() ? machine().config.drive_root(letter) : std::string("/");
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string host_path(const char* dos_path) {
    std::string_view p = dos_path;
    char drive = current_drive();
    if (p.size() >= 2 && p[1] == ':' && ascii_lower(p[0]) >= 'a' && ascii_lower(p[0]) <= 'z') {
        drive = p[0];
        p.remove_prefix(2);
    }
    std::string out;
    if (!p.empty() && is_separator(p[0])) out = drive_root(drive);
    bool on_disk = true;  // every component so far exists, so the next may too
    while (!p.empty()) {
        size_t end = 0;
        while (end < p.size() && !is_separator(p[end])) ++end;
        std::string_view name = p.substr(0, end);
        // The last component has no separator after it, hence the limit to what is left.
        p.remove_prefix(std::min(end + 1, p.size()));
        // Doubled and trailing separators give empty names, which add nothing.
        if (name.empty()) continue;
        if (name == "." || name == ".." || !on_disk) {
            out = join(out, name);
            continue;
        }
        std::optional<std::string> entry = find_entry(out, name);
        on_disk = entry.has_value();
        out = join(out, entry ? *entry : name);
    }
    return out;
}

}  // namespace pc::dos
