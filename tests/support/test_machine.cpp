/*
 * Builds the core machine first, then fits the device models to it.
 */
#include "support/test_machine.h"

#include "pc/models/fit.h"

namespace test {

TestMachine::TestMachine(pc::Config config, int64_t wall_start_ns)
    : CoreMachine(std::move(config), wall_start_ns) {
    pc::fit_models(machine);
}

}  // namespace test
