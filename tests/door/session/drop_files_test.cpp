// Each drop-file reader, from fixtures built after the formats' line layouts:
// a well-formed file, short files, odd speeds and flags, the 80-character cut.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "session_fixture.h"

namespace {

using Lines = std::map<int, std::string>;

// The fields a reader fills; the rest of the record is checked to keep its
// initial values by the cases that leave them.
struct Fields {
    // The defaults are the record before any line is read: a case that expects Fields{} says that
    // the reader stored nothing.
    std::string user_name, alias, location, phone;
    int security = 0, time_limit = 60, ansi = 1, node = 1, ec = 0;
    int32_t baud = 0;
    int com_port = 0;
};

// The values are matched to the members of Fields by position, so the order here must follow the
// declarations there. Two swapped neighbours of the same type would still compile and would
// compare the wrong fields.
Fields actual() {
    const DoorSessionData& s = DoorSession;
    return {s.user_name, s.alias, s.location,         s.phone, s.security_level, s.time_limit,
            s.ansi,      s.node,  s.error_correcting, s.baud,  s.com_port};
}

void expect_fields(const Fields& want, const std::string& name) {
    Fields got = actual();
    EXPECT_EQ(got.user_name, want.user_name) << "case=" << name;
    EXPECT_EQ(got.alias, want.alias) << "case=" << name;
    EXPECT_EQ(got.location, want.location) << "case=" << name;
    EXPECT_EQ(got.phone, want.phone) << "case=" << name;
    EXPECT_EQ(got.security, want.security) << "case=" << name;
    EXPECT_EQ(got.time_limit, want.time_limit) << "case=" << name;
    EXPECT_EQ(got.ansi, want.ansi) << "case=" << name;
    EXPECT_EQ(got.node, want.node) << "case=" << name;
    EXPECT_EQ(got.ec, want.ec) << "case=" << name;
    EXPECT_EQ(got.baud, want.baud) << "case=" << name;
    EXPECT_EQ(got.com_port, want.com_port) << "case=" << name;
}

struct TextCase {
    std::string name;
    // Both functions may be null: the lines, or the expected fields, then stay those of the
    // well-formed case.
    std::function<void(Lines&)> change;   // applied to the well-formed lines
    std::function<void(Fields&)> expect;  // applied to the well-formed fields
    // Since 0 is taken, a case that wants an empty file passes -1, which also counts as short in
    // the comparison with the needed lines.
    int line_count = 0;                   // 0: the format's own count
};

// The change from A to B at 50 makes the cut visible: 80 characters must be the 50 A and the first
// 30 B, so a cut at the wrong end or place does not match.
const std::string long_text = std::string(50, 'A') + std::string(50, 'B');
const std::string cut_text = long_text.substr(0, 80);

// Runs each case through the kit file of `type` and the drop file `file`.
void run_text_cases(const std::string& type, const std::string& file, int needed, const Lines& good,
                    const Fields& good_fields, const std::vector<TextCase>& cases) {
    // DoorSession is global, so each case builds its own machine to start from the initial record;
    // otherwise values from the case before would hide a field that the reader failed to set.
    for (const TextCase& c : cases) {
        test::SessionMachine sm;
        sm.kit_file(type);
        // Copied for each case, so that one case's change does not reach the next.
        Lines lines = good;
        if (c.change) c.change(lines);
        sm.drop(file, test::dos_lines(c.line_count ? c.line_count : needed, lines));
        // An empty optional means that read_config returned normally; a value is the exit status
        // with which the door ended.
        std::optional<int> status = sm.read_config();
        Fields want = good_fields;
        if (c.expect) c.expect(want);
        // A file with fewer lines than the format needs must end the door with status 1 and name
        // the file. A count above the number needed is accepted without a message.
        if (c.line_count && c.line_count < needed) {
            EXPECT_EQ(status, 1) << "case=" << c.name;
            EXPECT_EQ(sm.tm.console.output,
                      "\xfe Error reading file: C:\\DROP\\" + file + "!\n\a\a")
                << "case=" << c.name;
        } else {
            EXPECT_EQ(status, std::nullopt) << "case=" << c.name << " " << sm.tm.console.output;
            EXPECT_EQ(sm.tm.console.output, "") << "case=" << c.name;
        }
        // Checked after a failure too: lines read before the file ran out have already been
        // stored. With 35 of 36 lines in DOOR.SYS the alias alone is missing.
        expect_fields(want, c.name);
    }
}

TEST(DropFiles, DoorSys) {
    const Lines good = {
        {1, "COM2:"},     {2, "19200"}, {4, "3"},   {10, "JOHN SMITH"}, {11, "SPRINGFIELD, IL"},
        {12, "555-1234"}, {15, "100"},  {19, "45"}, {20, "GR"},         {36, "JOHNNY"}};
    const Fields f{"JOHN SMITH", "JOHNNY", "SPRINGFIELD, IL", "555-1234", 100, 45, 1, 3, 0,
                   19200,        2};
    // The port is the digit after COM, so a line of one or three characters gives port 0, and port
    // 0 also forces the speed to 0. Numbers are read past leading blanks and a plus sign up to the
    // first character that is no digit. The node keeps 16 bits, 65539 - 65536 = 3, while the speed
    // must hold 115200.
    run_text_cases(
        "GAP", "DOOR.SYS", 36, good, f,
        {
            {"well formed", nullptr, nullptr},
            {"more lines", nullptr, nullptr, 52},
            {"COM0: is local", [](Lines& l) { l[1] = "COM0:"; },
             [](Fields& w) { w.com_port = 0, w.baud = 0; }},
            {"port line of one character", [](Lines& l) { l[1] = "2"; },
             [](Fields& w) { w.com_port = 0, w.baud = 0; }},
            {"port line of three characters", [](Lines& l) { l[1] = "COM"; },
             [](Fields& w) { w.com_port = 0, w.baud = 0; }},
            {"speed with text", [](Lines& l) { l[2] = "  +2400 BPS"; },
             [](Fields& w) { w.baud = 2400; }},
            {"speed of letters", [](Lines& l) { l[2] = "FAST"; }, [](Fields& w) { w.baud = 0; }},
            {"speed of 115200", [](Lines& l) { l[2] = "115200"; },
             [](Fields& w) { w.baud = 115200; }},
            {"gr in lower case", [](Lines& l) { l[20] = "gr"; }, [](Fields& w) { w.ansi = 0; }},
            {"GR and a blank", [](Lines& l) { l[20] = "GR "; }, [](Fields& w) { w.ansi = 0; }},
            {"node 65539 keeps 16 bits", [](Lines& l) { l[4] = "65539"; },
             [](Fields& w) { w.node = 3; }},
            {"name of 100 characters", [](Lines& l) { l[10] = long_text; },
             [](Fields& w) { w.user_name = cut_text; }},
            {"location of 255 characters is one line",
             [](Lines& l) { l[11] = std::string(255, 'L'); },
             [](Fields& w) { w.location = std::string(80, 'L'); }},
            {"35 lines", nullptr, [](Fields& w) { w.alias = ""; }, 35},
            {"empty file", nullptr, [](Fields& w) { w = Fields{}; }, -1},
        });
}

TEST(DropFiles, Dorinfo1Def) {
    // The name comes in two lines, 7 and 8, which the reader joins with a blank. The format gives
    // no alias, phone or node here, so the alias repeats the name and the other two keep their
    // initial values.
    const Lines good = {{4, "COM1"},   {5, "2400 BAUD,N,8,1"},
                        {7, "JOHN"},   {8, "SMITH"},
                        {9, "TOPEKA"}, {10, "1"},
                        {11, "50"},    {12, "30"}};
    const Fields f{"JOHN SMITH", "JOHN SMITH", "TOPEKA", "", 50, 30, 1, 1, 0, 2400, 1};
    run_text_cases("RBBS", "DORINFO1.DEF", 12, good, f,
                   {
                       {"well formed", nullptr, nullptr},
                       {"graphics 2 is not ANSI", [](Lines& l) { l[10] = "2"; },
                        [](Fields& w) { w.ansi = 0; }},
                       {"two long name lines cut to 80",
                        [](Lines& l) { l[7] = std::string(70, 'F'), l[8] = std::string(70, 'L'); },
                        [](Fields& w) {
                            // The cut applies to the joined name: 70 F, one blank and 9 L make 80.
                            w.user_name = w.alias =
                                std::string(70, 'F') + " " + std::string(9, 'L');
                        }},
                       {"first name line of 80", [](Lines& l) { l[7] = std::string(85, 'F'); },
                        [](Fields& w) { w.user_name = w.alias = std::string(80, 'F'); }},
                       {"11 lines", nullptr,
                        [](Fields& w) {
                            w.time_limit = 60;
                            w.alias = "";
                        },
                        11},
                   });
}

TEST(DropFiles, CallinfoBbs) {
    const Lines good = {{1, "MARY JONES"},
                        {2, "3"},
                        {3, "BOSTON, MA"},
                        {4, "20"},
                        {5, "90"},
                        {6, "COLOR"},
                        {17, "617-555-0000"},
                        {29, "COM3"},
                        {33, "MNP/ARQ Connection"},
                        {35, "4"}};
    const Fields f{
        "MARY JONES", "MARY JONES", "BOSTON, MA", "617-555-0000", 20, 90, 1, 4, 1, 9600, 3};
    run_text_cases(
        "WC", "CALLINFO.BBS", 35, good, f,
        {
            {"well formed", nullptr, nullptr},
            {"code 0 is 2400", [](Lines& l) { l[2] = "0"; }, [](Fields& w) { w.baud = 2400; }},
            {"code 1 is 300", [](Lines& l) { l[2] = "1"; }, [](Fields& w) { w.baud = 300; }},
            {"code 2 is 1200", [](Lines& l) { l[2] = "2"; }, [](Fields& w) { w.baud = 1200; }},
            {"code 4 is 19200", [](Lines& l) { l[2] = "4"; }, [](Fields& w) { w.baud = 19200; }},
            {"code 5 is local", [](Lines& l) { l[2] = "5"; }, [](Fields& w) { w.baud = 0; }},
            {"code 6 leaves baud", [](Lines& l) { l[2] = "6"; }, [](Fields& w) { w.baud = 0; }},
            {"mono", [](Lines& l) { l[6] = "MONO"; }, [](Fields& w) { w.ansi = 0; }},
            {"no error correction", [](Lines& l) { l[33] = "MNP/ARQ"; },
             [](Fields& w) { w.ec = 0; }},
            {"34 lines", nullptr,
             [](Fields& w) {
                 w.node = 1;
                 w.alias = "";
             },
             34},
        });
}

TEST(DropFiles, SfdoorsDat) {
    const Lines good = {{2, "AL SMITH"}, {5, "14400"}, {6, "2"},     {7, "25"},
                        {10, "TRUE"},    {11, "30"},   {21, "TRUE"}, {24, "7"}};
    const Fields f{"AL SMITH", "AL SMITH", "", "", 30, 25, 1, 7, 1, 14400, 2};
    run_text_cases("SF", "SFDOORS.DAT", 24, good, f,
                   {
                       {"well formed", nullptr, nullptr},
                       {"port is the whole line", [](Lines& l) { l[6] = "COM2"; },
                        [](Fields& w) { w.com_port = 0; }},
                       {"false flags", [](Lines& l) { l[10] = "FALSE", l[21] = "true"; },
                        [](Fields& w) { w.ansi = 0, w.ec = 0; }},
                       {"23 lines", nullptr,
                        [](Fields& w) {
                            // As with CALLINFO.BBS, the last line carries the node, and the alias
                            // is copied from the name after it.
                            w.node = 1;
                            w.alias = "";
                        },
                        23},
                   });
}

TEST(DropFiles, ChainTxt) {
    const Lines good = {{2, "ZIPPY"}, {3, "ZED ZEBRA"}, {11, "255"}, {14, "1"},
                        {16, "3599"}, {20, "38400"},    {21, "1"}};
    const Fields f{"ZED ZEBRA", "ZIPPY", "", "", 255, 59, 1, 1, 0, 38400, 1};
    run_text_cases("WWIV", "CHAIN.TXT", 21, good, f,
                   {
                       {"well formed", nullptr, nullptr},
                       {"30 seconds is 0 minutes", [](Lines& l) { l[16] = "30"; },
                        [](Fields& w) { w.time_limit = 0; }},
                       {"40000 seconds are 666 minutes, not expired",
                        [](Lines& l) { l[16] = "40000"; }, [](Fields& w) { w.time_limit = 666; }},
                       {"-90 seconds is -1 minute", [](Lines& l) { l[16] = "-90"; },
                        [](Fields& w) { w.time_limit = -1; }},
                       {"no ANSI", [](Lines& l) { l[14] = "0"; }, [](Fields& w) { w.ansi = 0; }},
                       {"20 lines", nullptr, [](Fields& w) { w.com_port = 0; }, 20},
                   });
}

TEST(DropFiles, TribbsSys) {
    const Lines good = {{2, "JO NEWCOMER"}, {4, "10"}, {6, "Y"},     {7, "60"}, {8, "555-0100"},
                        {11, "2"},          {12, "1"}, {13, "2400"}, {16, "Y"}, {19, "JOJO"}};
    const Fields f{"JO NEWCOMER", "JOJO", "", "555-0100", 10, 60, 1, 2, 1, 2400, 1};
    run_text_cases("TRIBBS", "TRIBBS.SYS", 19, good, f,
                   {
                       {"well formed", nullptr, nullptr},
                       {"lower-case y", [](Lines& l) { l[6] = "y", l[16] = "y"; },
                        [](Fields& w) { w.ansi = 0, w.ec = 0; }},
                       {"alias of 100 characters", [](Lines& l) { l[19] = long_text; },
                        [](Fields& w) { w.alias = cut_text; }},
                       {"18 lines", nullptr, [](Fields& w) { w.alias = ""; }, 18},
                   });
}

TEST(DropFiles, Door32Sys) {
    const Lines good = {{1, "2"},  {2, "5"},      {3, "38400"}, {4, "SOME BBS 1.0"},
                        {5, "12"}, {6, "JO DOE"}, {7, "JOJO"},  {8, "100"},
                        {9, "45"}, {10, "1"},     {11, "3"}};
    const Fields f{"JO DOE", "JOJO", "", "", 100, 45, 1, 3, 0, 38400, 1};
    run_text_cases(
        "DOOR32", "DOOR32.SYS", 11, good, f,
        {
            {"well formed", nullptr, nullptr},
            {"more lines", nullptr, nullptr, 14},
            {"type 0 is local whatever the speed", [](Lines& l) { l[1] = "0"; },
             [](Fields& w) { w.com_port = 0, w.baud = 0; }},
            {"type 1 is a serial line", [](Lines& l) { l[1] = "1"; }, nullptr},
            {"ASCII", [](Lines& l) { l[10] = "0"; }, [](Fields& w) { w.ansi = 0; }},
            {"Avatar counts as ANSI", [](Lines& l) { l[10] = "2"; }, nullptr},
            {"MaxGfx counts as ANSI", [](Lines& l) { l[10] = "4"; }, nullptr},
            {"negative emulation", [](Lines& l) { l[10] = "-1"; }, [](Fields& w) { w.ansi = 0; }},
            {"seconds on line 9 stay as written", [](Lines& l) { l[9] = "3600"; },
             [](Fields& w) { w.time_limit = 3600; }},
            {"node 65539 keeps 16 bits", [](Lines& l) { l[11] = "65539"; },
             [](Fields& w) { w.node = 3; }},
            {"name of 100 characters", [](Lines& l) { l[6] = long_text; },
             [](Fields& w) { w.user_name = cut_text; }},
            {"10 lines", nullptr, [](Fields& w) { w.node = 1; }, 10},
        });
}

// The stand-in PC's side of a line handed over, as a test sees it.
struct HandedLinesSeen final : pc::HandedLines {
    bool option_names_line = false;
    std::string refusal;  // empty: every line is taken
    // Mutable because takes is const yet has to record the port it was asked about; 0 means that
    // it was not asked.
    mutable int asked_port = 0;
    std::vector<std::pair<pc::HandedLine, int>> taken;
    // Answering false says that an option already names the line, and the reader must then leave
    // the handle alone.
    bool takes(int port) const override {
        asked_port = port;
        return !option_names_line;
    }
    // On refusal the reason goes back through why and nothing is recorded, so an empty taken list
    // is expected along with a message that ends in that reason.
    bool take(pc::HandedLine kind, int fd, std::string& why) override {
        if (!refusal.empty()) {
            why = refusal;
            return false;
        }
        taken.emplace_back(kind, fd);
        return true;
    }
};

TEST(DropFiles, Door32SysHandsItsLineToTheStandIn) {
    using K = pc::HandedLine;
    // Messages about the line begin with the program name set below and the path of the drop file;
    // each case adds the rest.
    const std::string named = "mirway22: C:\\DROP\\DOOR32.SYS: ";
    const std::string no_socket =
        " names no socket handed over, so the door does not start (a caller on standard input "
        "and output needs --fossil=stdio)\n";
    // The type is judged first, so -1 ends the door even when an option names the line. The handle
    // matters only when none does: telnet then needs one above 0, while a serial line may be
    // descriptor 0. With an option, telnet on handle 0 passes and nothing is taken.
    struct Case {
        const char* name;
        std::string type, handle;
        bool option_names_line = false;
        std::string refusal;
        std::vector<std::pair<K, int>> taken;
        std::string said;  // "": no message, no end
    } cases[] = {
        {"telnet", "2", "5", false, "", {{K::socket, 5}}, ""},
        {"serial", "1", "7", false, "", {{K::terminal, 7}}, ""},
        {"serial on descriptor 0", "1", "0", false, "", {{K::terminal, 0}}, ""},
        {"local", "0", "5", false, "", {}, ""},
        {"an option names the line", "2", "5", true, "", {}, ""},
        {"an option names it, handle 0", "2", "0", true, "", {}, ""},
        {"telnet on handle 0",
         "2",
         "0",
         false,
         "",
         {},
         named + "a telnet caller (type 2) on handle 0" + no_socket},
        {"telnet on handle -1",
         "2",
         "-1",
         false,
         "",
         {},
         named + "a telnet caller (type 2) on handle -1" + no_socket},
        {"refused",
         "2",
         "5",
         false,
         "descriptor 5 is not a socket",
         {},
         named + "descriptor 5 is not a socket\n"},
        {"type 3",
         "3",
         "5",
         false,
         "",
         {},
         named + "comm type 3 is none of 0 (local), 1 (serial), 2 (telnet)\n"},
        {"type -1, even with an option",
         "-1",
         "5",
         true,
         "",
         {},
         named + "comm type -1 is none of 0 (local), 1 (serial), 2 (telnet)\n"},
    };
    for (const Case& c : cases) {
        test::SessionMachine sm;
        sm.tm.machine.config.program_name = "mirway22";
        HandedLinesSeen seen;
        seen.option_names_line = c.option_names_line;
        seen.refusal = c.refusal;
        // The reader hands the line over while read_config runs, so the recorder has to be in
        // place before that call.
        sm.tm.machine.set_handed_lines(&seen);
        sm.kit_file("DOOR32");
        sm.drop("DOOR32.SYS", test::dos_lines(11, {{1, c.type}, {2, c.handle}, {3, "38400"}}));
        std::optional<int> status = sm.read_config();
        // The expected text decides the status as well: no message means a normal return, any
        // message means exit status 1.
        EXPECT_EQ(status, c.said.empty() ? std::nullopt : std::optional<int>(1))
            << "case=" << c.name;
        EXPECT_EQ(sm.tm.console.output, c.said) << "case=" << c.name;
        EXPECT_EQ(seen.taken, c.taken) << "case=" << c.name;
        // Serial and telnet both ask about port 1, the port that the record gets for them, even
        // where the handle is then turned down.
        if (c.type == "1" || c.type == "2") {
            EXPECT_EQ(seen.asked_port, 1) << "case=" << c.name;
        }
    }
}

TEST(DropFiles, LastLineWithoutLineEnd) {
    test::SessionMachine sm;
    sm.kit_file("TRIBBS");
    std::string bytes = test::dos_lines(19, {{19, "JOJO"}});
    sm.drop("TRIBBS.SYS", bytes.substr(0, bytes.size() - 2));
    EXPECT_EQ(sm.read_config(), std::nullopt);
    EXPECT_STREQ(DoorSession.alias, "JOJO");
}

TEST(DropFiles, LongLineIsSplitIntoTheNextLine) {
    // A 300-character line 10 is read as line 10 (255 characters) and line 11.
    test::SessionMachine sm;
    sm.kit_file("GAP");
    // The line has 255 N and then CITY, 259 characters, so exactly the four letters spill over
    // into the next line read.
    Lines l = {{1, "COM1:"}, {10, std::string(255, 'N') + "CITY"}};
    std::string bytes = test::dos_lines(36, l);
    sm.drop("DOOR.SYS", bytes);
    EXPECT_EQ(sm.read_config(), std::nullopt);
    EXPECT_EQ(std::string(DoorSession.user_name), std::string(80, 'N'));
    EXPECT_STREQ(DoorSession.location, "CITY");
    EXPECT_STREQ(DoorSession.phone, "0");
}

TEST(DropFiles, MissingDropFile) {
    // The two arrays are paired by index, and the loop's bound of 8 must grow with both when a
    // type is added.
    const char* types[] = {"GAP", "PCB", "SF", "RBBS", "WC", "TRIBBS", "WWIV", "DOOR32"};
    const char* files[] = {"DOOR.SYS",     "PCBOARD.SYS", "SFDOORS.DAT", "DORINFO1.DEF",
                           "CALLINFO.BBS", "TRIBBS.SYS",  "CHAIN.TXT",   "DOOR32.SYS"};
    for (int i = 0; i < 8; ++i) {
        test::SessionMachine sm;
        sm.kit_file(types[i]);
        // Another file makes the DROP directory exist, so what is missing is the drop file itself.
        sm.dir.write("DROP/OTHER", "");
        EXPECT_EQ(sm.read_config(), 1) << "case=" << types[i];
        EXPECT_EQ(sm.tm.console.output,
                  std::string("\xfe ERROR: C:\\DROP\\") + files[i] + " not found!\a\a\n")
            << "case=" << types[i];
    }
}

TEST(DropFiles, DropFileThatIsADirectory) {
    test::SessionMachine sm;
    sm.kit_file("GAP");
    // Writing a file below DOOR.SYS turns that name into a directory. The name is then found but
    // cannot be opened, which has a message of its own, different from the one for a missing file.
    sm.dir.write("DROP/DOOR.SYS/x", "");
    EXPECT_EQ(sm.read_config(), 1);
    EXPECT_EQ(sm.tm.console.output, "\xfe ERROR opening file: C:\\DROP\\DOOR.SYS!\a\a\n");
}

// --- PCBOARD.SYS and USERS ---

std::string pcboard_sys() {
    // A fixed record of 128 bytes without line ends; the offsets count from 0, and text fields are
    // padded with blanks.
    std::string p(128, ' ');
    p[11] = 'Y';
    p.replace(18, 5, " 9600");
    // Blanks on both sides of the name make the test depend on trimming at the front as well as at
    // the back.
    p.replace(84, 25, "  PAT PCBOARD            ");
    // The minutes are two bytes with the low one first, so 0x2D and 0 make 45.
    p[109] = char(0x2D);  // 45 minutes
    p[110] = 0;
    p[111] = 5;
    p[125] = '2';
    return p;
}

std::string users_record() {
    // The filler is a letter that none of the fields below contains, so that the check on the line
    // buffer can recognise it.
    std::string u(400, 'x');  // the bytes the kit does not use, a password among them
    u.replace(25, 24, "DENVER, CO              ");
    u.replace(61, 13, "303-555-1212 ");
    // 200 does not fit a signed byte; the expected security of 200 requires this byte to be read
    // as unsigned.
    u[107] = char(200);
    return u;
}

TEST(DropFiles, PcboardSysAndUsers) {
    struct Case {
        std::string name;
        std::function<void(std::string&, std::string&)> change;
        std::function<void(Fields&)> expect;
        // Empty when the case must succeed; otherwise the name that the error message has to show.
        std::string error_file;  // a short record's file
    };
    const Fields good{
        "PAT PCBOARD", "PAT PCBOARD", "DENVER, CO", "303-555-1212", 200, 45, 1, 5, 0, 9600, 2};
    // The minutes are signed: 0xFE and 0xFF make 0xFFFE, which is -2, and a node byte of 0xFF is
    // -1. The name starts at offset 84 with two blanks, so a NUL at 88 leaves PA. A short USERS
    // expects the initial record although PCBOARD.SYS was complete: nothing is stored until both
    // records have been read.
    const std::vector<Case> cases = {
        {"well formed", nullptr, nullptr, ""},
        {"longer files",
         [](std::string& p, std::string& u) {
             p += "more";
             u += u;
         },
         nullptr, ""},
        {"no graphics", [](std::string& p, std::string&) { p[11] = 'N'; },
         [](Fields& w) { w.ansi = 0; }, ""},
        {"blank speed", [](std::string& p, std::string&) { p.replace(18, 5, "     "); },
         [](Fields& w) { w.baud = 0; }, ""},
        {"port digit 0", [](std::string& p, std::string&) { p[125] = '0'; },
         [](Fields& w) { w.com_port = 0; }, ""},
        {"negative minutes and node",
         [](std::string& p, std::string&) {
             p[109] = char(0xFE), p[110] = char(0xFF), p[111] = char(0xFF);
         },
         [](Fields& w) { w.time_limit = -2, w.node = -1; }, ""},
        {"NUL inside the name", [](std::string& p, std::string&) { p[88] = '\0'; },
         [](Fields& w) { w.user_name = w.alias = "PA"; }, ""},
        {"PCBOARD.SYS of 127 bytes", [](std::string& p, std::string&) { p.resize(127); },
         [](Fields& w) { w = Fields{}; }, "PCBOARD.SYS"},
        {"USERS of 399 bytes", [](std::string&, std::string& u) { u.resize(399); },
         [](Fields& w) { w = Fields{}; }, "USERS"},
    };
    for (const Case& c : cases) {
        test::SessionMachine sm;
        // Lower case on purpose of the test's input: the type in the kit file matches PCB in
        // either case.
        sm.kit_file("pcb");
        std::string p = pcboard_sys(), u = users_record();
        if (c.change) c.change(p, u);
        sm.drop("PCBOARD.SYS", p);
        sm.drop("USERS", u);
        std::optional<int> status = sm.read_config();
        Fields want = good;
        if (c.expect) c.expect(want);
        if (c.error_file.empty()) {
            EXPECT_EQ(status, std::nullopt) << "case=" << c.name << " " << sm.tm.console.output;
        } else {
            EXPECT_EQ(status, 1) << "case=" << c.name;
            EXPECT_EQ(sm.tm.console.output,
                      "\xfe Error reading file: C:\\DROP\\" + c.error_file + "!\n\a\a")
                << "case=" << c.name;
        }
        expect_fields(want, c.name);
        // Checked after failures too: once the reader is done, the shared buffer must not show the
        // filler bytes of USERS, which stand where a password would be.
        EXPECT_EQ(std::string(kit::line_buf).find('x'), std::string::npos) << "case=" << c.name;
    }
}

TEST(DropFiles, TrimSpaces) {
    struct Case {
        const char* in;
        // Blanks inside the text stay, and a string of nothing but blanks becomes empty.
        const char* out;
    } cases[] = {{"  A B  ", "A B"}, {"     ", ""}, {"X ", "X"}, {" X", "X"}, {"", ""}};
    for (auto c : cases) {
        char buf[16] = {};
        std::strcpy(buf, c.in);
        // The returned pointer is compared, not buf, so the text need not begin at the start of
        // the buffer.
        EXPECT_STREQ(kit::trim_spaces(buf), c.out) << "case='" << c.in << "'";
    }
}

TEST(DropFiles, GarbageEndsCleanly) {
    // Binary bytes without a line end, and one very long line: each reader
    // stores what its lines give or stops with its message, nothing else.
    std::string garbage;  // filled below
    // 37 is odd, so the bytes run through all 256 values before repeating; replacing the line feed
    // leaves 5000 bytes with no line end. Cut at 255 characters they make at most 20 lines, too
    // few for the 36 of DOOR.SYS.
    for (int i = 0; i < 5000; ++i)
        garbage += char((i * 37 + 11) % 256 == '\n' ? 'x' : (i * 37 + 11) % 256);
    // 20000 characters cut at 255 make 79 lines, more than any of these formats needs, so here a
    // reader can get to its end.
    const std::string long_lines = std::string(20000, 'L') + "\r\n" + std::string(3, '\0') + "\r\n";
    const char* types[] = {"GAP", "SF", "RBBS", "WC", "TRIBBS", "WWIV", "DOOR32"};
    const char* files[] = {"DOOR.SYS",   "SFDOORS.DAT", "DORINFO1.DEF", "CALLINFO.BBS",
                           "TRIBBS.SYS", "CHAIN.TXT",   "DOOR32.SYS"};
    // The cast gives both pointers the same type; with one const and one not, the type of the
    // braced list could not be deduced.
    for (const std::string* bytes : {static_cast<const std::string*>(&garbage), &long_lines}) {
        for (int i = 0; i < 7; ++i) {
            test::SessionMachine sm;
            sm.kit_file(types[i]);
            sm.drop(files[i], *bytes);
            std::optional<int> status = sm.read_config();
            // Either outcome is accepted, since it depends on how many lines the format needs; a
            // reader that stops must do so with status 1 and a known message.
            if (status) {
                EXPECT_EQ(*status, 1) << "case=" << types[i];
                const std::string& said = sm.tm.console.output;
                // DOOR32.SYS may also name a comm type there is none of.
                bool short_file = said == std::string("\xfe Error reading file: C:\\DROP\\") +
                                              files[i] + "!\n\a\a";
                // rfind from position 0 tests for a prefix. No program name is set in this test,
                // so the text is expected to start with the path.
                bool no_type = said.rfind("C:\\DROP\\DOOR32.SYS: comm type ", 0) == 0;
                EXPECT_TRUE(short_file || no_type) << "case=" << types[i] << " " << said;
            }
            // The limit holds whether the reader finished or stopped halfway, because fields
            // stored before the stop remain in the record.
            EXPECT_LE(std::strlen(DoorSession.user_name), 80u) << "case=" << types[i];
            EXPECT_LE(std::strlen(DoorSession.alias), 80u) << "case=" << types[i];
        }
    }
}

}  // namespace
