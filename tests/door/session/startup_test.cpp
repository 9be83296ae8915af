// Start-up: the command line, the kit file, the local logon and door_init's
// order of work.
#include <gtest/gtest.h>

#include <cstring>

#include "door/io/serial.h"
#include "pc/models/devices/serial_hardware.h"
#include "session_fixture.h"
#include "support/scripted_line.h"

namespace {

const std::string tribbs_sys =
    test::dos_lines(19, {{2, "JO NEWCOMER"}, {12, "2"}, {13, "2400"}, {19, "JOJO"}});

// A fresh record is not all zeros: ansi, node and status_enabled start at 1 and time_limit at 60.
// Code that relies on these values needs the record value-initialised, not zero-filled.
TEST(Startup, RecordBeforeDoorInit) {
    const DoorSessionData s{};
    EXPECT_EQ(s.baud, 0) << "local";
    EXPECT_EQ(s.ansi, 1);
    EXPECT_EQ(s.time_limit, 60);
    EXPECT_EQ(s.node, 1);
    EXPECT_EQ(s.status_enabled, 1);
    EXPECT_EQ(s.status_help, 0);
    EXPECT_EQ(s.in_chat, 0);
    EXPECT_EQ(s.com_port, 0);
    EXPECT_EQ(s.dos_shell_hook, nullptr);
    EXPECT_STREQ(s.user_name, "");
    EXPECT_STREQ(s.drop_path, "");
}

// Each fault must end the program with status 1 and leave exactly this message on the console, so
// even the order of the bells and the newline counts. Names given in lower case come back in upper
// case.
TEST(Startup, ConfigErrors) {
    struct Case {
        std::string name;
        std::string kit;  // KIT.CFG, or empty for none
        std::vector<std::string> args;
        std::string message;
    };
    // The kit file needs five lines, so four count as a read error. A trailing blank is kept as
    // part of the type, which is why "TRIBBS " is refused although "TRIBBS" is known.
    const std::vector<Case> cases = {
        {"no argument",
         "",
         {"DOOR"},
         "\xfe ERROR: Config file name not specified on command line!\a\a\n"},
        {"missing file",
         "",
         {"DOOR", "c:\\nope.cfg"},
         "\xfe ERROR: Unable to open file: C:\\NOPE.CFG!\a\a\n"},
        {"four lines",
         "GAP\r\nC:\\DROP\r\n3\r\n4\r\n",
         {"DOOR", "c:\\kit.cfg"},
         "\xfe Error reading file: C:\\KIT.CFG!\n\a\a"},
        {"type with a blank",
         "TRIBBS \r\nC:\\DROP\r\n3\r\n4\r\n0\r\n",
         {"DOOR", "C:\\KIT.CFG"},
         "\xfe Invalid BBS type TRIBBS !\a\a\n"},
        {"unknown type",
         "maximus\r\nC:\\DROP\r\n3\r\n4\r\n0\r\n",
         {"DOOR", "C:\\KIT.CFG"},
         "\xfe Invalid BBS type MAXIMUS!\a\a\n"},
        {"name longer than kit::file_name",
         "",
         {"DOOR", "C:\\" + std::string(300, 'K')},
         "\xfe ERROR: Config file name too long!\a\a\n"},
        {"drop path of 80 without backslash",
         "GAP\r\nC:\\" + std::string(78, 'D') + "\r\n3\r\n4\r\n0\r\n",
         {"DOOR", "C:\\KIT.CFG"},
         "\xfe ERROR: Drop file path too long: C:\\" + std::string(78, 'D') + "!\a\a\n"},
        {"drop path of 200",
         "GAP\r\n" + std::string(200, 'D') + "\r\n3\r\n4\r\n0\r\n",
         {"DOOR", "C:\\KIT.CFG"},
         "\xfe ERROR: Drop file path too long: " + std::string(200, 'D') + "!\a\a\n"},
    };
    for (const Case& c : cases) {
        test::SessionMachine sm;
        if (!c.kit.empty()) sm.dir.write("KIT.CFG", c.kit);
        EXPECT_EQ(sm.read_config(c.args), 1) << "case=" << c.name;
        EXPECT_EQ(sm.tm.console.output, c.message) << "case=" << c.name;
    }
}

// Type and path are taken in either case, the path is stored in upper case, and a backslash is
// added only where it is missing. The longest path here has 3 + 76 + 1 = 80 characters and must
// arrive uncut. The fifth line is the locked baud rate, and reading stops there.
TEST(Startup, KitFileLines) {
    struct Case {
        std::string type, path, drop_path;
    } cases[] = {
        {"tribbs", "C:\\DROP", "C:\\DROP\\"},
        {"TriBBS", "c:\\drop\\", "C:\\DROP\\"},
        {"TRIBBS", "C:\\" + std::string(76, 'D') + "\\", "C:\\" + std::string(76, 'D') + "\\"},
    };
    for (const Case& c : cases) {
        test::SessionMachine sm;
        sm.dir.write("KIT.CFG", c.type + "\r\n" + c.path +
                                    "\r\nline three\r\nline four\r\n19200\r\nnever read\r\n");
        sm.dir.write("DROP/TRIBBS.SYS", tribbs_sys);
        // door_read_config goes on to read the drop file, so one must exist in the long directory
        // as well as in DROP.
        sm.dir.write(std::string(76, 'D') + "/TRIBBS.SYS", tribbs_sys);
        // An empty optional means that door_read_config returned instead of ending the program.
        EXPECT_EQ(sm.read_config(), std::nullopt)
            << "case=" << c.type << " " << sm.tm.console.output;
        EXPECT_EQ(std::string(DoorSession.drop_path), c.drop_path) << "case=" << c.type;
        EXPECT_STREQ(DoorSession.config_line3, "line three");
        EXPECT_STREQ(DoorSession.config_line4, "line four");
        EXPECT_EQ(DoorSession.locked_baud, 19200);
        EXPECT_STREQ(DoorSession.user_name, "JO NEWCOMER") << "case=" << c.type;
    }
}

// An empty path gets the added backslash like any other and becomes "\", with no drive letter. The
// drop file's name is then built from it, which gives "\TRIBBS.SYS".
TEST(Startup, EmptyDropPathIsTheRoot) {
    test::SessionMachine sm;
    sm.kit_file("TRIBBS", "");
    sm.dir.write("TRIBBS.SYS", tribbs_sys);
    EXPECT_EQ(sm.read_config(), std::nullopt) << sm.tm.console.output;
    EXPECT_STREQ(DoorSession.drop_path, "\\");
    EXPECT_STREQ(kit::file_name, "\\TRIBBS.SYS");
}

TEST(Startup, LocalLogon) {
    test::SessionMachine sm;
    // A local logon never gets as far as checking the BBS type, so a type that would otherwise be
    // refused does no harm.
    sm.kit_file("NOT EVEN A TYPE");
    // The empty first answer makes the question come again, hence the prompt twice in the output.
    // The second answer of 90 characters is cut to 80, and both user_name and alias receive it.
    sm.tm.console.input = "\n" + std::string(90, 'Q') + "\n";
    EXPECT_EQ(sm.read_config({"DOOR", "C:\\KIT.CFG", "local"}), std::nullopt);
    EXPECT_EQ(sm.tm.console.output,
              "\xfe Local Logon\n\xfe Please enter your name: \xfe Please enter your name: ");
    EXPECT_EQ(std::string(DoorSession.user_name), std::string(80, 'Q'));
    EXPECT_EQ(std::string(DoorSession.alias), std::string(80, 'Q'));
    EXPECT_EQ(DoorSession.baud, 0);
    EXPECT_EQ(DoorSession.com_port, 0);
    EXPECT_EQ(DoorSession.time_limit, 60);
    EXPECT_EQ(DoorSession.ansi, 1);
    EXPECT_EQ(DoorSession.node, 1);
}

// When input runs out, the repeated question must end in an error with status 1 and not loop for
// ever.
TEST(Startup, LocalLogonWithNobodyAtTheConsole) {
    test::SessionMachine sm;
    sm.kit_file("GAP");
    sm.tm.console.input = "\n";  // one empty answer, then the end of input
    EXPECT_EQ(sm.read_config({"DOOR", "C:\\KIT.CFG", "LOCAL"}), 1);
    // The message is searched for, not compared with the whole output, because the logon prompts
    // come before it.
    EXPECT_NE(sm.tm.console.output.find("\xfe ERROR: No name entered at the local logon!\a\a\n"),
              std::string::npos)
        << sm.tm.console.output;
}

TEST(Startup, DoorInitLocal) {
    test::SessionMachine sm(pc::local_time_ns(2026, 12, 24, 23, 58, 7));
    sm.kit_file("GAP");
    sm.tm.console.input = "JOHN SMITH\n";
    // Planted before door_init with a colour other than 7, so that the checks below can tell that
    // both the character and the attribute were cleared.
    screen_put_cell(5, 5, 'X', 0x1F);
    EXPECT_EQ(sm.init({"DOOR", "C:\\KIT.CFG", "LOCAL"}), std::nullopt) << sm.tm.console.output;
    EXPECT_STREQ(DoorSession.first_name, "JOHN");
    EXPECT_EQ(DoorSession.irq, 0);
    EXPECT_EQ(DoorSession.logon_hour, 23);
    EXPECT_EQ(DoorSession.logon_minute, 58);
    EXPECT_EQ(DoorSession.logon_second, 7);
    EXPECT_EQ(sm.ch(5, 5), ' ') << "screen cleared";
    EXPECT_EQ(sm.attr(5, 5), 7);
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(cursor_col(), 1);
    EXPECT_EQ(sm.text(24, 2, 10), "JOHN SMITH");
    EXPECT_EQ(sm.text(25, 52, 7), "(LOCAL)");
    // door_exit runs at the end: the screen is cleared again.
    std::strcpy(DoorSession.program_title, "TITLE");
    door_status_line();
    // pc::exit inside tm.run comes back as a status, so the test can look at the screen after the
    // exit handlers have run.
    EXPECT_EQ(sm.tm.run([] { pc::exit(0); }), 0);
    // Row 24 belongs to the status lines, so the clearing at exit must reach below row 23.
    EXPECT_EQ(sm.ch(24, 2), ' ');
    EXPECT_EQ(sm.attr(24, 2), 7);
}

// Without a blank to split at, the whole name serves as the first name.
TEST(Startup, OneWordNameIsTheFirstName) {
    test::SessionMachine sm;
    sm.kit_file("GAP");
    sm.tm.console.input = "SYSOP\n";
    EXPECT_EQ(sm.init({"DOOR", "C:\\KIT.CFG", "LOCAL"}), std::nullopt);
    EXPECT_STREQ(DoorSession.first_name, "SYSOP");
}

// The argument after the kit file sets the IRQ. Values from 0 to 15 pass, while 16 and -1 end the
// program with status 1 and leave irq at 0. "junk" counts as 0, so start-up goes on.
TEST(Startup, NonstandardIrq) {
    struct Case {
        std::string arg;
        std::optional<int> status;
        int irq;
    } cases[] = {{"5", std::nullopt, 5}, {"15", std::nullopt, 15},
                 {"0", std::nullopt, 0}, {"16", 1, 0},
                 {"-1", 1, 0},           {"junk", std::nullopt, 0}};
    for (const Case& c : cases) {
        test::SessionMachine sm;
        sm.kit_file("TRIBBS");
        sm.drop("TRIBBS.SYS", test::dos_lines(19, {{2, "A B"}}));  // port 0: local
        EXPECT_EQ(sm.init({"DOOR", "C:\\KIT.CFG", c.arg}), c.status) << "case=" << c.arg;
        EXPECT_EQ(DoorSession.irq, c.irq) << "case=" << c.arg;
        if (c.status) {
            EXPECT_EQ(sm.tm.console.output, "\xfe ERROR: Invalid Nonstandard IRQ!\a\a\n")
                << "case=" << c.arg;
        }
    }
}

// 99 is outside 0 to 15 and would end the program on a plain port; with a FOSSIL driver the
// argument is passed over and irq stays 0. The F in the status line marks the driver.
TEST(Startup, FossilIgnoresTheIrqArgument) {
    test::SessionMachine sm(pc::local_time_ns(2026, 12, 24, 12, 0, 0), true);
    auto wire = test::attach_scripted_fossil(sm.tm.machine);
    sm.kit_file("TRIBBS");
    sm.drop("TRIBBS.SYS", tribbs_sys);
    EXPECT_EQ(sm.init({"DOOR", "C:\\KIT.CFG", "99"}), std::nullopt) << sm.tm.console.output;
    EXPECT_EQ(DoorSession.fossil, 1);
    EXPECT_EQ(DoorSession.irq, 0);
    EXPECT_EQ(sm.text(25, 52, 7), "(2400F)");
    sm.tm.run([] { pc::exit(0); });
}

TEST(Startup, LockedBaudProgramsThePort) {
    test::SessionMachine sm;
    auto wire = test::attach_scripted_com(sm.tm.machine, 1);
    sm.kit_file("TRIBBS", "C:\\DROP", "19200");
    sm.drop("TRIBBS.SYS", tribbs_sys);  // COM2 at 2400
    EXPECT_EQ(sm.init(), std::nullopt) << sm.tm.console.output;
    // uarts counts from 0, so index 1 is COM2. The divisor is 115200 / 19200 = 6; the caller's
    // 2400 would give 48.
    EXPECT_EQ(pc::devices::serial(sm.tm.machine).uarts[1].divisor, 6);
    // The status line still shows the caller's own rate, not the locked one.
    EXPECT_EQ(sm.text(25, 52, 6), "(2400)");
    EXPECT_EQ(sm.tm.run([] { pc::exit(0); }), 0);
    // A modem commonly hangs up when DTR drops, so the line has to stay up for the caller to
    // remain connected after the door ends.
    EXPECT_TRUE(wire->dtr) << "the exit handler leaves the line up";
}

}  // namespace
