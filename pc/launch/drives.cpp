/*
 * Checks the host directories behind the DOS drives and turns host paths into DOS paths.
 * check_drives runs first and rewrites relative directories in the config, so dos_argument works
 * from absolute ones. dos_argument resolves links on both sides, splits the paths into names and
 * picks the drive whose directory matches the most leading names; what remains becomes the DOS
 * path.
 */
#include "pc/launch/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace pc {

namespace {

constexpr int drive_count = 26;

// The names of an absolute host path, "." and ".." taken as the words say.
std::vector<std::string_view> components(std::string_view path) {
    // The views point into the caller's string, which must outlive the result.
    std::vector<std::string_view> out;
    while (!path.empty()) {
        size_t end = path.find('/');
        std::string_view name = path.substr(0, end);
        path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            // A ".." at the root stays at the root: "/../srv/./bbs" gives srv, bbs.
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(name);
    }
    return out;
}

// The path with its links followed, as the kernel resolves it; as given
// when it cannot be resolved.
std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool check_drives(Config& config, std::string& error) {
    for (int i = 0; i < drive_count; ++i) {
        std::string& dir = config.drives[size_t(i)];
        if (dir.empty()) continue;
        // Built before dir is made absolute, so messages show the option as it was given.
        std::string option = std::string("--drive=") + char('A' + i) + ":" + dir;
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0) {
            error = option + ": " + std::strerror(errno);
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            error = option + ": not a directory";
            return false;
        }
        if (dir[0] != '/') {
            char cwd[4096];
            if (!::getcwd(cwd, sizeof cwd)) {
                error = option + ": " + std::strerror(errno);
                return false;
            }
            dir = std::string(cwd) + "/" + dir;
        }
    }
    return true;
}

bool dos_argument(const Config& config, const std::string& arg, std::string& out,
                  std::string& error) {
    out = arg;
    size_t last_slash = arg.rfind('/');
    // A last slash at 0 keeps switches such as "/L" as they are. Only the directory must exist, so
    // a file the program has yet to create is still translated.
    if (arg.empty() || arg[0] != '/' || last_slash == 0 || last_slash + 1 == arg.size() ||
        !is_directory(arg.substr(0, last_slash)))
        return true;

    // The file the host path names, as the kernel finds it: "lnk/../X" goes
    // where the link leads, not back where it stands.
    std::string dir = real_path(arg.substr(0, last_slash));
    std::string named = dir + arg.substr(last_slash);
    std::vector<std::string_view> names = components(named);
    bool any_mapped = false;
    int best = -1;
    size_t best_depth = 0;
    for (int i = 0; i < drive_count; ++i) {
        const std::string& given = config.drives[size_t(i)];
        if (given.empty()) continue;
        any_mapped = true;
        std::string root_path = real_path(given);
        std::vector<std::string_view> root = components(root_path);
        // Whole names are compared, so a drive on /srv/bbs does not claim /srv/bbs2/X.
        if (root.size() > names.size() || !std::equal(root.begin(), root.end(), names.begin()))
            continue;
        // The deepest directory holds it most closely; among equals the current drive.
        bool current = char('A' + i) == (config.current_drive & ~0x20);
        // With C: and D: both on /srv/bbs, C: is found first and D: replaces it only as the
        // current drive. Clearing bit 0x20 above lets a lower-case current drive match too.
        if (best < 0 || root.size() > best_depth || (root.size() == best_depth && current)) {
            best = i;
            best_depth = root.size();
        }
    }
    // Depth 0 keeps every name: with current drive C, /srv/bbs/X becomes C:\srv\bbs\X.
    if (!any_mapped) {
        best = (config.current_drive & ~0x20) - 'A';
        best_depth = 0;
    }
    if (best < 0) {
        int free = 'C' - 'A';
        while (free < drive_count - 1 && !config.drives[size_t(free)].empty()) ++free;
        error = arg + " lies on no DOS drive: map one that holds it, for example --drive=" +
                char('A' + free) + ":" + dir;
        return false;
    }
    out = std::string(1, char('A' + best)) + ":";
    // Names covered by the drive's directory are dropped: for /srv/bbs/node1/X with D: on
    // /srv/bbs, depth 2 leaves D:\node1\X.
    for (size_t k = best_depth; k < names.size(); ++k) {
        out += '\\';
        out += names[k];
    }
    // The path is the drive's own directory; in DOS a bare "C:" would mean the current directory
    // on that drive, not its root.
    if (best_depth == names.size()) out += "\\";
    return true;
}

}  // namespace pc
