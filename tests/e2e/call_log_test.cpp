// Headless with standard error a log (a pipe here, the journal under
// systemd), each call ends with one line: the node, the caller, the line,
// what became of the call, the status and the seconds; never the password.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>

#include "door_process.h"
#include "support/callers.h"

namespace {

const char* const press_a_key = "<Press A Key To Continue>";

// With nothing the test sends no key, hang-up or signal and goes straight to waiting for the door
// to end by itself.
enum class Then { nothing, key, hang_up, sigterm };

TEST(CallLog, OneLinePerCallSaysWhatBecameOfIt) {
    struct Case {
        const char* name;
        const char* caller;  // DOOR.SYS line 10
        bool drop_file;      // DOOR.SYS there
        Then then;           // once the caller has the lock page
        int status;
        const char* outcome;
    } cases[] = {
        {"passed by name", "Visiting Friend", true, Then::nothing, 0, "passed"},
        {"locked, a key", "Jo Newcomer", true, Then::key, 0, "locked"},
        {"hung up at the page", "Jo Newcomer", true, Then::hang_up, 0, "carrier lost"},
        {"ended by SIGTERM", "Jo Newcomer", true, Then::sigterm, 0, "signal"},
        {"no drop file", "Jo Newcomer", false, Then::nothing, 1, "fatal"},
    };
    for (const auto& c : cases) {
        e2e::BbsTree tree;
        tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
        tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
        tree.set_line("TRIBBS/DOOR.SYS", 10, c.caller);
        // A text found nowhere else, so the search for it at the end shows whether the password
        // got into the output.
        tree.set_line("TRIBBS/DOOR.SYS", 14, "SECRET-PASSWORD");
        tree.call_begins_now();
        // Done last, since the lines above are written into this same file.
        if (!c.drop_file) tree.remove("TRIBBS/DOOR.SYS");
        test::SocketPair pair = test::loopback_pair();
        auto caller = std::make_unique<test::TelnetCaller>(pair.caller);
        e2e::DoorOptions o;
        o.machine = {"--console=none", "--fossil=fd:" + std::to_string(pair.door)};
        o.keep_fds = {pair.door};
        e2e::DoorProcess door(tree, o);
        // The started door has its own copy of the descriptor. Afterwards the test uses just the
        // number, for the expected line.
        close(pair.door);
        if (c.then != Then::nothing) {
            ASSERT_TRUE(caller->read_text(press_a_key)) << "case=" << c.name;
            if (c.then == Then::key) caller->send("x");
            // Letting go of the caller is the hang-up, which is why it is held by a unique_ptr.
            if (c.then == Then::hang_up) caller.reset();
            if (c.then == Then::sigterm) kill(door.pid(), SIGTERM);
        }
        e2e::DoorRun run = door.wait();
        EXPECT_EQ(run.status, c.status) << "case=" << c.name << " " << run.output;
        // Without a drop file the door knows neither name nor port, so the last case expects
        // caller="" line="local" outcome="fatal" status=1.
        std::string who = c.drop_file ? c.caller : "";
        std::string line = c.drop_file ? "FOSSIL fd:" + std::to_string(pair.door) : "local";
        // Other output may come before the line, hence (^|\n), but the closing \n$ lets nothing
        // follow it. The seconds vary from run to run, so the pattern fixes just their form, one
        // decimal as in 0.4.
        std::regex expected("(^|\n)mirway22: call: node=\"" + tree.mirway() + "\" caller=\"" + who +
                            "\" line=\"" + line + "\" outcome=\"" + c.outcome +
                            "\" status=" + std::to_string(c.status) + " seconds=[0-9]+\\.[0-9]\n$");
        EXPECT_TRUE(std::regex_search(run.output, expected)) << "case=" << c.name << "\n"
                                                             << run.output;
        EXPECT_EQ(run.output.find("SECRET-PASSWORD"), std::string::npos) << "case=" << c.name;
    }
}

}  // namespace
