#pragma once
// A stand-in PC made for one test, with the BIOS, DOS and device models a
// machine starts with (see core_machine.h for the rest).
#include "support/core_machine.h"
#include "support/temp_dir.h"

namespace test {

class TestMachine : public CoreMachine {
public:
    explicit TestMachine(pc::Config config = {},
                         int64_t wall_start_ns = pc::local_time_ns(2026, 12, 24, 12, 0, 0));
};

}  // namespace test
