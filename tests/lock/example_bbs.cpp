/*
 * Sets up a throwaway copy of the example BBS and runs the door on it. The constructor fills the
 * temporary tree and enters its MIRWAY folder; tests then edit files there line by line. A machine
 * built from config() sees the tree as drive C: when run_door enters the door on it.
 */
#include "example_bbs.h"

#include <filesystem>
#include <sstream>

#include "lock/entry.h"
#include "pc/core/pc.h"

namespace test {

namespace {
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}
}  // namespace

ExampleBbs::ExampleBbs() {
    namespace fs = std::filesystem;
    fs::copy(std::string(MIRWAY_SOURCE_DIR) + "/examples/bbs", here.dir.path(),
             fs::copy_options::recursive);
    fs::current_path(here.dir / "MIRWAY");
}

pc::Config ExampleBbs::config() const {
    pc::Config c;
    c.drives['C' - 'A'] = here.dir.path();
    return c;
}

void ExampleBbs::set_line(const std::string& file, int n, const std::string& text) const {
    std::vector<std::string> lines = split_lines(read(file));
    if (int(lines.size()) < n) lines.resize(size_t(n));
    lines[size_t(n - 1)] = text;
    write(file, join_lines(lines));
}

void ExampleBbs::keep_lines(const std::string& file, int n) const {
    std::vector<std::string> lines = split_lines(read(file));
    lines.resize(size_t(n));
    write(file, join_lines(lines));
}

int ExampleBbs::run_door(TestMachine& tm, const std::vector<std::string>& args) const {
    std::vector<std::string> storage = args;
    storage.insert(storage.begin(), "mirway22");
    std::vector<char*> argv;
    // The pointers are taken after the insert, because growing storage would move its strings.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    auto status = tm.run([&] { pc::exit(lock::door_main(int(argv.size()) - 1, argv.data())); });
    // -1 stands for a run that gave no exit status.
    return status.value_or(-1);
}

}  // namespace test
