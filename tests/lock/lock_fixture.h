#pragma once
// A test machine whose current directory is a fresh temporary one.
#include <unistd.h>

#include <climits>
#include <string>

#include "support/test_machine.h"

namespace test {

class InTempDir {
public:
    InTempDir() {
        char here[PATH_MAX] = {};
        if (getcwd(here, sizeof here)) previous_ = here;
        if (chdir(dir.path().c_str()) != 0) previous_.clear();
    }
    ~InTempDir() {
        if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
        }
    }
    InTempDir(const InTempDir&) = delete;
    InTempDir& operator=(const InTempDir&) = delete;
    TempDir dir;

private:
    std::string previous_;
};

}  // namespace test
