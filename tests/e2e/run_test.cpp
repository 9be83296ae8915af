// The built program on the example BBS: a pass, and the fatal messages of a
// missing configuration or drop file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "door_process.h"
#include "support/door_record.h"
#include "support/tmux_session.h"

namespace {

// These tests run the built door to its end on a fresh copy of the example BBS and judge it by
// exit status, by output and by the files it leaves. A test first edits the tree, by changing a
// line of the drop file or removing a file, then starts the door through run_door, or through the
// shell where the redirections themselves matter. This record is read before the run and again
// after it, because a caller who passes changes it, while a locked caller or a fatal error must
// leave it byte for byte as it was.
const char* const doors_tmp = "TRIBBS/NWORK/DOORS.TMP";

TEST(Program, PassLeavesExactlyTheDoorRecord) {
    e2e::BbsTree tree;
    const std::string before = tree.read(doors_tmp);
    e2e::DoorOptions o;
    // Exactly on the limit: 12:00 plus 15 minutes is 12:15:00, and the caller already passes.
    o.faketime = "2026-12-24 12:15:00";  // DOOR.SYS line 44 12:00, 15 lock minutes
    o.machine = {"--console=none"};
    e2e::DoorRun r = e2e::run_door(tree, o);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(tree.read(doors_tmp), test::passed_door_record(before));
}

TEST(Program, PassesAfterMidnightOnceTheLockHasRunOut) {
    e2e::BbsTree tree;
    // The drop file's line holds a time without a date. In minutes of the day the call began at
    // 1410 and it is now 10, so a plain difference would be -1400, although 40 minutes have gone
    // by and the lock is over.
    tree.set_line("TRIBBS/DOOR.SYS", 44, "23:30");  // 15 lock minutes: free from 23:45
    const std::string before = tree.read(doors_tmp);
    e2e::DoorOptions o;
    o.faketime = "2026-12-25 00:10:00";
    o.machine = {"--console=none"};
    e2e::DoorRun r = e2e::run_door(tree, o);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(tree.read(doors_tmp), test::passed_door_record(before));
}

// At 12:14 only 14 of the 15 lock minutes are over, so the caller is still locked. The "@" lets
// the faked clock run on from its start instead of standing still, and at a hundred times the
// speed three idle minutes take about two seconds.
TEST(Program, LockedCallerLeavesTheDoorRecord) {
    e2e::BbsTree tree;
    const std::string before = tree.read(doors_tmp);
    e2e::DoorOptions o;
    // Nobody can answer the lock screen's key wait: it ends after three idle
    // minutes, on a clock that runs a hundred times faster.
    o.faketime = "@2026-12-24 12:14:00 x100";
    o.machine = {"--console=none"};
    e2e::DoorRun r = e2e::run_door(tree, o);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(tree.read(doors_tmp), before);
}

TEST(Program, MissingFilesEndWithTheirMessage) {
    struct Case {
        const char* name;
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"MIRWAY22.CFG", "MIRWAY/MIRWAY22.CFG", "WARNING - MIRWAY22.CFG does not exist!!\n"},
        {"DOOR.SYS", "TRIBBS/DOOR.SYS", "WARNING - DOOR.SYS does not exist!!\n"},
    };
    for (const Case& c : cases) {
        e2e::BbsTree tree;
        // The kit reads its own copy of the drop file, so the lock's message shows.
        tree.write("KIT/DOOR.SYS", tree.read("TRIBBS/DOOR.SYS"));
        tree.set_line("MIRWAY/DOOR.CFG", 2, "C:\\KIT");
        tree.remove(c.file);
        const std::string before = tree.read(doors_tmp);
        e2e::DoorOptions o;
        o.machine = {"--console=none"};
        e2e::DoorRun r = e2e::run_door(tree, o);
        EXPECT_EQ(r.status, 1) << "case=" << c.name;
        EXPECT_NE(r.output.find(c.message), std::string::npos)
            << "case=" << c.name << " " << r.output;
        EXPECT_EQ(tree.read(doors_tmp), before) << "case=" << c.name;
    }
}

TEST(Program, HeadlessMessagesToALogAreTextLines) {
    struct Case {
        const char* name;
        const char* kit_file;
        const char* bbs_type;
        const char* logged;
    };
    const Case cases[] = {
        {"kit file missing", "MISSING.CFG", "TRIBBS",
         "\u25a0 ERROR: Unable to open file: MISSING.CFG!\n"},
        {"unknown BBS type", "DOOR.CFG", "NOPE", "\u25a0 Invalid BBS type NOPE!\n"},
    };
    for (const Case& c : cases) {
        e2e::BbsTree tree;
        tree.set_line("MIRWAY/DOOR.CFG", 1, c.bbs_type);
        const std::string log = tree.dir / "door.log";
        const std::string command =
            "cd " + test::shell_quote(tree.mirway()) + " && " + test::shell_quote(MIRWAY_BINARY) +
            " --drive=C:" + test::shell_quote(tree.dir.path()) + " --console=none " + c.kit_file +
            " </dev/null >/dev/null 2>" + test::shell_quote(log);
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code, so the test for a normal exit has
        // to come before the code is read.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "case=" << c.name;
        // Each message a line, then the line about the call.
        const std::string logged = tree.read("door.log");
        EXPECT_EQ(logged.substr(0, std::string(c.logged).size()), c.logged) << "case=" << c.name;
        // The call line must start right where the message ends, so a missing line feed or an
        // extra blank line fails here. Both sides count bytes, and the square takes three of them
        // in UTF-8.
        EXPECT_EQ(logged.find("mirway22: call: "), std::string(c.logged).size())
            << "case=" << c.name << " " << logged;
    }
}

// Every file of a tree, by its path inside it.
std::map<std::string, std::string> files_of(const e2e::BbsTree& tree) {
    // Paths are kept relative to the tree's root, so two trees in different directories can be
    // compared key by key. Directories themselves are left out.
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree.dir.path()))
        if (e.is_regular_file()) {
            std::string rel = std::filesystem::relative(e.path(), tree.dir.path()).string();
            files[rel] = tree.read(rel);
        }
    return files;
}

// A daemon may start the door with descriptors 0-2 closed: the files it opens
// must not take their place, or its trace lines would land in the BBS's data.
TEST(Program, ClosedStandardDescriptorsLeaveTheFilesAsAnyRunDoes) {
    auto pass_run = [](const char* redirections) {
        e2e::BbsTree tree;
        tree.set_line("TRIBBS/DOOR.SYS", 10, "Visiting Friend");  // on names.dat: passed
        const std::string command = "cd " + test::shell_quote(tree.mirway()) + " && " +
                                    test::shell_quote(MIRWAY_BINARY) +
                                    " --drive=C:" + test::shell_quote(tree.dir.path()) +
                                    " --console=none --trace=files DOOR.CFG " + redirections;
        const int status = std::system(command.c_str());
        // An EXPECT, because a GoogleTest ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << redirections;
        return files_of(tree);
    };
    const auto usual = pass_run("</dev/null >/dev/null 2>/dev/null");
    // POSIX gives a newly opened file the lowest free descriptor. With 0 to 2 closed, a data file
    // could become descriptor 2 and receive the trace lines that are switched on above.
    const auto closed = pass_run("<&- >&- 2>&-");
    // Equal counts, together with each usual path being found in the other run, prove that both
    // runs left the same set of files.
    ASSERT_EQ(closed.size(), usual.size());
    for (const auto& [path, bytes] : usual) {
        ASSERT_TRUE(closed.count(path)) << path;
        // Compared as a plain bool, so a failure prints the path and not the contents of two
        // binary files.
        EXPECT_TRUE(closed.at(path) == bytes) << path << " differs";
    }
}

TEST(Program, HelpVersionAndUsageErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* shows;
    };
    const Case cases[] = {
        {"help", {"--help"}, 0, "--fossil=fd:3"},
        {"version", {"--version"}, 0, "mirway22 2.2"},
        {"unknown option", {"--bogus"}, 1, "--bogus"},
        {"no kit file",
         {"--console=none"},
         1,
         "Config file name not specified on command line!\n"
         "mirway22: usage: mirway22 [machine options] CONFIG-FILE [LOCAL | IRQ] (see --help)\n"},
        {"a listing's directory as the next argument",
         {"--nodes", "."},
         0,
         "SOCKET\tSTATE\tCALLER\tLINE\tMINUTES\tPID\n"},
    };
    for (const Case& c : cases) {
        e2e::BbsTree tree;
        e2e::DoorOptions o;
        o.machine = c.args;
        // Clears the arguments that would otherwise follow the machine options; the case without a
        // kit file depends on this.
        o.door = {};
        e2e::DoorRun r = e2e::run_door(tree, o);
        EXPECT_EQ(r.status, c.status) << "case=" << c.name;
        EXPECT_NE(r.output.find(c.shows), std::string::npos)
            << "case=" << c.name << " " << r.output;
    }
}

// Trace lines are lines: one line feed each, no empty line between them.
TEST(Program, TraceLinesEndInOneLineFeed) {
    e2e::BbsTree tree;
    tree.set_line("TRIBBS/DOOR.SYS", 10, "Visiting Friend");  // passed
    e2e::DoorOptions o;
    o.machine = {"--console=none", "--trace=files,int,lines"};
    e2e::DoorRun r = e2e::run_door(tree, o);
    EXPECT_EQ(r.status, 0) << r.output;
    // Shows that tracing really took place; without it, the check for empty lines could pass on
    // output that holds no trace at all.
    EXPECT_NE(r.output.find("[files] open "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\n\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.back(), '\n');
}

}  // namespace
