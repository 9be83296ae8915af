/*
 * Feeds command lines to pc::parse_options and checks the result kind, the settings stored in the
 * config and the index where the door program's own arguments begin. Each test goes through
 * parse(), which builds a C-style argument vector from a list of strings. Table-driven cases name
 * the failing entry in their message. The ASSERT on the result comes before the config checks
 * where a failed parse would make them meaningless.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pc/launch/options.h"

namespace {

// The strings live in a static vector, so pointers into argv stay valid after the return, until
// the next call replaces them. The program name goes in before the pointers are taken, because a
// later insert could move the strings. The closing null is not counted: {"--help"} gives three
// entries and an argc of 2.
pc::ParsedOptions parse(std::vector<std::string> args) {
    static std::vector<std::string> keep;
    keep = std::move(args);
    keep.insert(keep.begin(), "mirway22");
    std::vector<char*> argv;
    for (auto& a : keep) argv.push_back(a.data());
    argv.push_back(nullptr);
    return pc::parse_options(int(argv.size()) - 1, argv.data());
}

TEST(Options, MachineOptionsComeOffTheDosCommandLine) {
    auto p = parse({"--drive=C:/srv/bbs", "--com2=/dev/pts/7,irq=5", "--no-share", "--raw",
                    "--console=none", "DOOR.CFG", "--not-an-option", "LOCAL"});
    ASSERT_EQ(p.result, pc::OptionResult::run);
    // argv[0] is the program and 1 to 5 are options, so DOOR.CFG is index 6. Parsing stops there,
    // which is why --not-an-option after it is no error.
    EXPECT_EQ(p.first_program_arg, 6);
    // Drive letters match in either case, and a drive with no mapping falls back to the host root.
    EXPECT_EQ(p.config.drive_root('c'), "/srv/bbs");
    EXPECT_EQ(p.config.drive_root('D'), "/");
    EXPECT_EQ(p.config.com[1].line, "/dev/pts/7");
    EXPECT_EQ(p.config.com[1].irq, 5);
    EXPECT_EQ(p.config.com[0].line, "/dev/ttyS0");
    EXPECT_TRUE(p.config.com[1].given);
    EXPECT_FALSE(p.config.com[0].given) << "the default names no line";
    EXPECT_FALSE(p.config.share);
    EXPECT_FALSE(p.config.telnet);
    EXPECT_EQ(p.config.console, pc::ConsoleMode::none);
    EXPECT_FALSE(p.config.fossil.has_value());
    EXPECT_EQ(p.config.charset, pc::Charset::cp437);
}

TEST(Options, Charset) {
    struct Case {
        const char* arg;
        pc::Charset charset;
    } cases[] = {{"--charset=cp437", pc::Charset::cp437},
                 {"--charset=utf8", pc::Charset::utf8},
                 {"--charset=auto", pc::Charset::automatic}};
    for (const auto& c : cases) {
        auto p = parse({c.arg, "X.CFG"});
        ASSERT_EQ(p.result, pc::OptionResult::run) << "case=" << c.arg;
        EXPECT_EQ(p.config.charset, c.charset) << "case=" << c.arg;
        EXPECT_EQ(p.first_program_arg, 2) << "case=" << c.arg;
    }
}

// Values are refused as well as names: irq=16 is one past the PC's highest interrupt, 15. A bare
// --charset fails here because no argument follows that could serve as its value.
TEST(Options, Errors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"unknown", {"--frobnicate", "X.CFG"}},
        {"bad irq", {"--com1=/dev/ttyS0,irq=16"}},
        {"empty line", {"--fossil="}},
        {"bad console", {"--console=maybe"}},
        {"bad charset", {"--charset=latin1"}},
        {"charset without a value", {"--charset"}},
        {"socket without a path", {"--console=socket:"}},
        {"attach without a path", {"--attach="}},
        {"bad drive", {"--drive=CC:/x"}},
        {"unknown trace topic", {"--trace=everything"}},
        {"telnet client", {"--telnet=client"}},
    };
    for (const auto& c : cases) {
        auto p = parse(c.args);
        EXPECT_EQ(p.result, pc::OptionResult::error) << "case=" << c.name;
        EXPECT_FALSE(p.error.empty()) << "case=" << c.name;
    }
}

// Options apply from left to right and the last one wins. A plain --telnet after --telnet=server
// keeps telnet on but clears the server flag, while --raw clears both.
TEST(Options, TelnetServerFramesAndNegotiatesUntilRaw) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool telnet, server;
    } cases[] = {
        {"default", {"X.CFG"}, true, false},
        {"server", {"--telnet=server", "X.CFG"}, true, true},
        {"plain telnet after server", {"--telnet=server", "--telnet", "X.CFG"}, true, false},
        {"raw after server", {"--telnet=server", "--raw", "X.CFG"}, false, false},
    };
    for (const auto& c : cases) {
        auto p = parse(c.args);
        ASSERT_EQ(p.result, pc::OptionResult::run) << "case=" << c.name;
        EXPECT_EQ(p.config.telnet, c.telnet) << "case=" << c.name;
        EXPECT_EQ(p.config.telnet_server, c.server) << "case=" << c.name;
    }
}

TEST(Options, HelpAndVersion) {
    EXPECT_EQ(parse({"--help"}).result, pc::OptionResult::help);
    EXPECT_EQ(parse({"--version", "X"}).result, pc::OptionResult::version);
    auto p = parse({"--fossil=listen:127.0.0.1:2323", "X.CFG"});
    EXPECT_EQ(p.config.fossil.value(), "listen:127.0.0.1:2323");
}

TEST(Options, ConsoleSocketAttachAndNodes) {
    auto p = parse({"--console=socket:/run/mirway22/node1.sock", "DOOR.CFG"});
    ASSERT_EQ(p.result, pc::OptionResult::run);
    EXPECT_EQ(p.config.console, pc::ConsoleMode::socket);
    EXPECT_EQ(p.config.console_socket, "/run/mirway22/node1.sock");
    // --attach and --nodes need no program argument; their path comes back in target, not in the
    // config.
    p = parse({"--attach=/run/mirway22/node1.sock"});
    EXPECT_EQ(p.result, pc::OptionResult::attach);
    EXPECT_EQ(p.target, "/run/mirway22/node1.sock");
    p = parse({"--nodes=/run/mirway22"});
    EXPECT_EQ(p.result, pc::OptionResult::nodes);
    EXPECT_EQ(p.target, "/run/mirway22");
}

// An option that needs a value takes the next argument when it has no '='.
TEST(Options, AValueMayFollowAsTheNextArgument) {
    auto p = parse({"--nodes", "/run/mirway22"});
    EXPECT_EQ(p.result, pc::OptionResult::nodes);
    EXPECT_EQ(p.target, "/run/mirway22");
    p = parse({"--attach", "/run/mirway22/node1.sock"});
    EXPECT_EQ(p.result, pc::OptionResult::attach);
    EXPECT_EQ(p.target, "/run/mirway22/node1.sock");
    p = parse({"--console", "none", "--fossil", "stdio", "--drive", "C:/srv/bbs", "--telnet",
               "DOOR.CFG"});
    ASSERT_EQ(p.result, pc::OptionResult::run);
    // Three options use two arguments each, filling 1 to 6, and --telnet is 7, so the door starts
    // at 8.
    EXPECT_EQ(p.first_program_arg, 8) << "--telnet's value is optional: DOOR.CFG stays the door's";
    EXPECT_EQ(p.config.console, pc::ConsoleMode::none);
    EXPECT_EQ(p.config.fossil.value(), "stdio");
    EXPECT_EQ(p.config.drive_root('c'), "/srv/bbs");
    p = parse({"--console", "maybe"});
    EXPECT_EQ(p.result, pc::OptionResult::error);
    // The message joins option and value with '=' even though they came as separate arguments.
    EXPECT_EQ(p.error, "--console=maybe: bad value");
}

}  // namespace
