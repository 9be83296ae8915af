#pragma once
// A fresh directory under /tmp, removed with everything in it at the end. A
// test that moved the working directory into it is moved back where it was,
// so the tests after it do not run in a removed directory.
#include <string>

namespace test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file (creating parent directories) and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
    std::string origin_;  // the working directory when it was made
};

}  // namespace test
