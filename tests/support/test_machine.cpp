#include "support/test_machine.h"

#include "pc/models/fit.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test {

namespace {
pc::StringConsole& install_string_console(pc::Machine& m) {
    pc::fit_models(m);
    auto console = std::make_unique<pc::StringConsole>();
    pc::StringConsole& ref = *console;
    m.set_console(std::move(console));
    return ref;
}
}  // namespace

TestMachine::TestMachine(pc::Config config, int64_t wall_start_ns)
    : clock(wall_start_ns),
      machine(std::move(config), clock),
      console(install_string_console(machine)),
      scope_(machine) {}

TempDir::TempDir() {
    char tmpl[] = "/tmp/mirway22-test.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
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

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace test
