/*
 * Fits the machine with a recording console it then owns, keeping a reference for the test.
 */
#include "support/core_machine.h"

#include <memory>

namespace test {

namespace {
pc::StringConsole& install_string_console(pc::Machine& m) {
    auto console = std::make_unique<pc::StringConsole>();
    pc::StringConsole& ref = *console;
    m.set_console(std::move(console));
    return ref;
}
}  // namespace

// Initialised in declaration order: the machine needs the clock, the console and scope need the
// machine.
CoreMachine::CoreMachine(pc::Config config, int64_t wall_start_ns)
    : clock(wall_start_ns),
      machine(std::move(config), clock),
      console(install_string_console(machine)),
      scope_(machine) {}

}  // namespace test
