// Headless output to a log: each console message one UTF-8 text line.
#include <gtest/gtest.h>

#include <string>

#include "pc/host/console/log_console.h"

namespace {

// Bells and CRs are dropped, a blank line before the text is not logged, and text without a line
// end gains one. A message with nothing left to show gives an empty string, not an empty line.
TEST(LogConsole, EachMessageOneTextLine) {
    struct Case {
        const char* name;
        std::string written;
        std::string logged;
    };
    // Escape sequences are not parsed: of 1Bh "[0m" only the 1Bh goes, and the tail is logged as
    // text. High bytes are read as CP437, so 82h becomes U+00E9.
    const Case cases[] = {
        {"start-up message", "\xfe ERROR: Unable to open file: K.CFG!\a\a\n",
         "\u25a0 ERROR: Unable to open file: K.CFG!\n"},
        {"bells after the line end", "\xfe Error reading file: F!\n\a\a",
         "\u25a0 Error reading file: F!\n"},
        {"blank line before", "\n\xfe ERROR: No name entered at the local logon!\a\a\n",
         "\u25a0 ERROR: No name entered at the local logon!\n"},
        {"no line end", "Unable to open: C:\\TRIBBS\\MWORK\\USERS.DAT",
         "Unable to open: C:\\TRIBBS\\MWORK\\USERS.DAT\n"},
        {"CR LF", "COM1: cannot open /dev/x\r\n", "COM1: cannot open /dev/x\n"},
        {"two lines", "one\ntwo\n", "one\ntwo\n"},
        {"CP437 letters", "caf\x82 \xdb", "caf\u00e9 \u2588\n"},
        {"a bell alone", "\a", ""},
        {"escape dropped, its text kept", "\x1b[0mplain", "[0mplain\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::log_lines(c.written.data(), c.written.size()), c.logged) << "case=" << c.name;
}

}  // namespace
