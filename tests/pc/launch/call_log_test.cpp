// The line about a call: a name that carries quotes, controls or CP437
// letters cannot forge a field or reach a terminal as a control.
#include <gtest/gtest.h>

#include "pc/launch/call_log.h"

namespace {

TEST(CallLog, TextFieldsAreQuotedAndHarmless) {
    struct Case {
        const char* name;
        std::string caller;
        std::string shown;
    } cases[] = {
        {"plain", "Jo Newcomer", "\"Jo Newcomer\""},
        {"a forged field", "Jo\" outcome=\"passed", "\"Jo? outcome=?passed\""},
        {"controls", "Jo\x1b[2J\r\nmirway22: call:", "\"Jo?[2J??mirway22: call:\""},
        {"CP437 letters", "Jos\x82 M\x81ller", "\"Jos\u00e9 M\u00fcller\""},
    };
    for (const auto& c : cases) {
        pc::CallRecord r;
        r.node = "/srv/bbs/node1";
        r.caller = c.caller;
        r.line = "FOSSIL fd:3";
        r.outcome = "locked";
        r.status = 0;
        r.elapsed_ms = 12345;
        EXPECT_EQ(pc::call_log_line("mirway22", r),
                  "mirway22: call: node=\"/srv/bbs/node1\" caller=" + c.shown +
                      " line=\"FOSSIL fd:3\" outcome=\"locked\" status=0 seconds=12.3")
            << "case=" << c.name;
    }
}

}  // namespace
