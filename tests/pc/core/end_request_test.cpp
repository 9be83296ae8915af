// An end the host asks for (an end signal) ends the DOS program at the
// machine's next wait, through its exit handlers, with status 0.
#include <gtest/gtest.h>

#include <string>

#include "pc/core/pc.h"
#include "support/core_machine.h"

namespace {

std::string trail;
void first_handler() { trail += "first;"; }
// An exit handler that waits, as the door's own end does (its pause).
void pausing_handler() {
    trail += "pause;";
    pc::delay(1000);
    trail += "paused;";
}

TEST(EndRequest, EndsAtTheNextWaitThroughTheExitHandlers) {
    struct Case {
        const char* name;
        void (*wait)();
        bool asked;
        std::optional<int> status;
        std::string trail;
    } cases[] = {
        {"a delay", [] { pc::delay(5000); }, true, 0, "pause;paused;first;"},
        {"an idle poll", [] { pc::halt_idle(); }, true, 0, "pause;paused;first;"},
        {"not asked: the delay runs out", [] { pc::delay(5000); }, false, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        test::CoreMachine tm;
        trail.clear();
        pc::atexit(first_handler);
        pc::atexit(pausing_handler);
        bool asked = c.asked;
        tm.machine.set_end_request([&asked] { return asked; });
        EXPECT_EQ(tm.run(c.wait), c.status) << "case=" << c.name;
        // The pausing handler's own wait does not end the program again.
        EXPECT_EQ(trail, c.trail) << "case=" << c.name;
    }
}

TEST(EndRequest, AnExitAlreadyUnderWayKeepsItsStatus) {
    test::CoreMachine tm;
    trail.clear();
    pc::atexit(pausing_handler);
    tm.machine.set_end_request([] { return true; });
    EXPECT_EQ(tm.run([] { pc::exit(1); }), 1);
    EXPECT_EQ(trail, "pause;paused;");
}

TEST(EndRequest, AnInterruptHandlerRunsToItsEndFirst) {
    test::CoreMachine tm;
    static bool asked = false;
    static std::string isr_trail;
    asked = false;
    isr_trail.clear();
    tm.machine.set_end_request([] { return asked; });
    pc::setvect(0x60, [] {
        asked = true;
        pc::halt_idle();
        isr_trail += "isr done;";
    });
    pc::Regs r{};
    EXPECT_EQ(tm.run([&] {
        pc::int86(0x60, &r, &r);
        isr_trail += "back;";
        pc::halt_idle();
    }),
              0);
    EXPECT_EQ(isr_trail, "isr done;back;");
}

}  // namespace
