#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/core/machine.h"
#include "pc/models/dos/files.h"

namespace pc::dos {

namespace {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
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

char current_drive() { return has_machine() ? machine().config.current_drive : 'C'; }

std::string drive_root(char letter) {
    return has_machine() ? machine().config.drive_root(letter) : std::string("/");
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// How many directories the host's working directory lies below the drive's
// root: as far as a relative DOS path may climb with "..". Outside the drive
// the working directory stands for its root.
int depth_below_root(char drive) {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return 0;
    char root[4096];
    std::string given = drive_root(drive);
    std::string_view base =
        ::realpath(given.c_str(), root) ? std::string_view(root) : std::string_view(given);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    std::string_view here = cwd;
    if (here.substr(0, base.size()) != base ||
        (here.size() > base.size() && here[base.size()] != '/'))
        return 0;
    int depth = 0;
    for (size_t i = base.size(); i < here.size(); ++i)
        if (here[i] == '/' && i + 1 < here.size()) ++depth;
    return depth;
}

}  // namespace

std::string host_path(const char* dos_path) {
    std::string_view p = dos_path;
    char drive = current_drive();
    if (p.size() >= 2 && p[1] == ':' && ascii_lower(p[0]) >= 'a' && ascii_lower(p[0]) <= 'z') {
        drive = p[0];
        p.remove_prefix(2);
    }
    bool absolute = !p.empty() && is_separator(p[0]);
    const std::string base = absolute ? drive_root(drive) : std::string();
    // The components kept so far: where each starts in out, and whether it
    // exists (so the next one may too). ".." only leads a relative path.
    struct Kept {
        size_t start = 0;
        bool on_disk = true;
        bool parent = false;
    };
    std::vector<Kept> kept;
    int climbable = -1;  // parents a relative path may name; worked out when first needed
    std::string out = base;
    bool named = false;
    while (!p.empty()) {
        size_t end = 0;
        while (end < p.size() && !is_separator(p[end])) ++end;
        std::string_view name = p.substr(0, end);
        p.remove_prefix(std::min(end + 1, p.size()));
        if (name.empty()) continue;
        named = true;
        if (name == ".") continue;
        if (name == "..") {
            // DOS: ".." at the root stays at the root, so no path leaves its drive.
            if (!kept.empty() && !kept.back().parent) {
                out.resize(kept.back().start);
                kept.pop_back();
            } else if (!absolute) {
                if (climbable < 0) climbable = depth_below_root(drive);
                if (int(kept.size()) < climbable) {
                    kept.push_back(Kept{out.size(), true, true});
                    out = join(out, "..");
                }
            }
            continue;
        }
        bool on_disk = kept.empty() || kept.back().on_disk;
        std::optional<std::string> entry = on_disk ? find_entry(out, name) : std::nullopt;
        kept.push_back(Kept{out.size(), entry.has_value(), false});
        out = join(out, entry ? *entry : name);
    }
    // A relative path that climbed back to where it began is the working directory.
    if (out.empty() && named) return ".";
    return out;
}

}  // namespace pc::dos
