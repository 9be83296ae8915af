#pragma once
// The example BBS copied to a temporary tree, with the current directory in
// its MIRWAY folder and drive C: on the tree, to run the door's entry on.
#include <string>
#include <vector>

#include "lock_fixture.h"
#include "support/test_machine.h"

namespace test {

class ExampleBbs {
public:
    ExampleBbs();
    InTempDir here;
    // A machine with C: on the tree, its clock at the given local time today.
    pc::Config config() const;
    // Replaces one 1-based line of a CR LF text file under the tree.
    void set_line(const std::string& file, int n, const std::string& text) const;
    // Keeps only the first n lines of a text file under the tree.
    void keep_lines(const std::string& file, int n) const;
    std::string read(const std::string& file) const { return here.dir.read(file); }
    void write(const std::string& file, const std::string& bytes) const {
        here.dir.write(file, bytes);
    }
    // Runs the door's entry as the launcher does; its exit status.
    int run_door(TestMachine& tm, const std::vector<std::string>& args = {"DOOR.CFG"}) const;
};

}  // namespace test
