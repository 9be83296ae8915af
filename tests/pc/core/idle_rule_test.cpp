// The idle rule alone, as sequences of what devices report: a status poll
// waits only when the same empty answer comes again with nothing done in
// between, a release of the time slice waits at once, and after carrier loss
// nothing waits. Looks at the host find nothing here.
#include <gtest/gtest.h>

#include "pc/core/idle_rule.h"
#include "support/idle_cases.h"

namespace {

using pc::IdleAction;
using pc::Poll;

// The machine's side of the rule, reduced to counting its waits.
struct Loop {
    pc::IdleRule rule;
    bool carrier = true;
    int waits = 0;
    int looks = 0;

    void act(IdleAction a) {
        while (a == IdleAction::look) {
            ++looks;
            a = rule.after_look();
        }
        if (a == IdleAction::wait) wait();
    }
    void wait() {
        ++waits;
        rule.waited();
    }
    // One letter a report (support/idle_cases.h).
    void step(char c) {
        switch (c) {
            case 'K': act(rule.empty_poll(Poll::keyboard)); break;
            case 'M': act(rule.empty_line_poll(Poll::modem_status, carrier)); break;
            case 'L': act(rule.empty_line_poll(Poll::line_status, carrier)); break;
            case 'F': act(rule.empty_line_poll(Poll::fossil_status, carrier)); break;
            case 'R': act(rule.empty_poll(Poll::time_slice)); break;
            case 'k':
            case 'T':
            case 'V':
            case 'C':
            case 'S': rule.note_activity(); break;
            case 'H':
                carrier = false;
                wait();
                break;
            default: ADD_FAILURE() << "no step " << c;
        }
    }
};

TEST(IdleRule, WaitsOnlyWhereTheProgramWaits) {
    for (const test::IdleCase& c : test::idle_cases) {
        Loop loop;
        for (const char* p = c.calls; *p; ++p) loop.step(*p);
        EXPECT_EQ(loop.waits, c.waits) << "case=" << c.name;
    }
}

// Bytes handed to the program excuse one repeated empty answer each: a burst
// in its own ring is read at once, then the loop waits again.
TEST(IdleRule, EachByteHandedOverExcusesOneRepeat) {
    Loop loop;
    loop.rule.note_input(3);
    for (int i = 0; i < 8; ++i) loop.step('M');
    EXPECT_EQ(loop.waits, 2) << "three repeats excused, then the wait";
}

// Before it waits the machine looks at the host once more; what that look
// brings (reported while it runs) is no wait.
TEST(IdleRule, ALookThatBringsSomethingIsNoWait) {
    pc::IdleRule rule;
    EXPECT_EQ(rule.empty_poll(Poll::keyboard), IdleAction::look) << "the first since a wait";
    rule.note_activity();  // a key came during the look
    EXPECT_EQ(rule.after_look(), IdleAction::go_on);
    rule.waited();
    EXPECT_EQ(rule.empty_poll(Poll::keyboard), IdleAction::go_on) << "quiet: no look";
    EXPECT_EQ(rule.empty_poll(Poll::keyboard), IdleAction::wait) << "the same answer again";
}

}  // namespace
