/*
 * Creates a unique directory and remembers the working directory, so the destructor can leave the
 * tree before deleting it.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <climits>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test {

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char tmpl[] = "/tmp/mirway22-test.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    char here[PATH_MAX] = {};
    if (::getcwd(here, sizeof here)) origin_ = here;
}

TempDir::~TempDir() {
    char here[PATH_MAX] = {};
    std::string cwd = ::getcwd(here, sizeof here) ? here : "";
    // The character after the prefix must end the path or be a slash: with path_ /tmp/a, /tmp/a/b
    // is inside but /tmp/ab is not.
    bool inside = cwd.compare(0, path_.size(), path_) == 0 &&
                  (cwd.size() == path_.size() || cwd[path_.size()] == '/');
    if (inside && !origin_.empty() && ::chdir(origin_.c_str()) != 0) ::chdir("/");
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    return p.string();
}

// A file that cannot be opened reads as an empty string.
std::string TempDir::read(const std::string& name) const {
    std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace test
