/*
 * Checks, on a simulated machine per case, which multitasker index find_multitasker reports and
 * whether release_time_slice then idles the machine's clock.
 */
#include <gtest/gtest.h>

#include "door/io/multitasker.h"
#include "pc/core/pc.h"
#include "support/test_machine.h"

namespace {

TEST(Multitasker, FoundPerMachineAndReleaseIdles) {
    struct Case {
        const char* name;
        pc::Multitasker t;
        int dos_major, dos_minor;
        // DOS version 20.30 alone, with no multitasker configured, gives the same index 4 as OS/2
        // 20.10.
        int index;
        int idle_waits_per_release;
    } cases[] = {
        {"plain DOS 6", pc::Multitasker::none, 6, 22, 0, 0},
        {"DESQview", pc::Multitasker::desqview, 6, 22, 1, 1},
        {"Windows", pc::Multitasker::windows, 6, 22, 2, 1},
        {"OS/2 20.00", pc::Multitasker::os2_20, 6, 22, 3, 1},
        {"OS/2 20.10", pc::Multitasker::os2_21, 6, 22, 4, 1},
        {"version 20.30", pc::Multitasker::none, 20, 30, 4, 1},
    };
    for (const Case& c : cases) {
        pc::Config cfg;
        cfg.multitasker = c.t;
        cfg.dos_major = c.dos_major;
        cfg.dos_minor = c.dos_minor;
        test::TestMachine tm(cfg);
        EXPECT_EQ(kit::find_multitasker(), c.index) << "case=" << c.name;
        // Counted from here, so waits made during set-up or detection do not enter the difference.
        int64_t w = tm.clock.idle_waits();
        kit::release_time_slice();
        EXPECT_EQ(tm.clock.idle_waits() - w, c.idle_waits_per_release) << "case=" << c.name;
    }
}

}  // namespace
