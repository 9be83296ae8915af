// Numbered lines: counted by their line ends, 80 characters kept, each
// missing file or line with its own message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session/kit.h"
#include "lock/lock.h"
#include "lock_fixture.h"

namespace {

// Checks how the lock reads one numbered line of a text file and how the kit turns text into a
// number. The line tests write a small file, read it inside the test machine and look either at
// the returned text or at the exit status and console output. Three different messages tell apart
// a file that does not open, a file that ends while lines are being skipped, and one that ends at
// the wanted line.
constexpr lock::LineMessages msgs{"open\n", "skip\n", "last\n"};

struct LineCase {
    const char* name;
    std::string file;
    int n;
    const char* line;  // nullptr: the read ends the program
    const char* message;
};

TEST(NumberedLine, ReadsTheLineOrEndsWithItsMessage) {
    const std::string long_line(100, 'x');
    const std::string kept(80, 'x');
    const std::vector<LineCase> cases = {
        {"first", "one\ntwo\n", 1, "one\n", ""},
        {"second", "one\ntwo\n", 2, "two\n", ""},
        {"crlf", "one\r\ntwo\r\n", 2, "two\n", ""},
        {"last without end", "one\ntwo", 2, "two", ""},
        {"long line counts once", "a\n" + long_line + "\nc\n", 3, "c\n", ""},
        {"long line keeps 80", long_line + "\n", 1, kept.c_str(), ""},
        {"ctrl-z ends the file", "one\n\x1atwo\n", 2, nullptr, "last\n"},
        {"line before missing", "one\n", 3, nullptr, "skip\n"},
        {"line itself missing", "one\ntwo\n", 3, nullptr, "last\n"},
        {"empty file", "", 1, nullptr, "last\n"},
    };
    for (const LineCase& c : cases) {
        test::TestMachine tm;
        test::TempDir dir;
        std::string path = dir.write("F.TXT", c.file);
        lock::NumberedLine got;
        // The result leaves through the captured variable, since run itself returns only the exit
        // status, which is empty when the body returns normally.
        auto status = tm.run([&] { got = lock::read_numbered_line(path.c_str(), c.n, msgs); });
        if (c.line) {
            EXPECT_FALSE(status) << "case=" << c.name;
            EXPECT_EQ(std::string(got.text), std::string(c.line)) << "case=" << c.name;
        } else {
            EXPECT_EQ(status, 1) << "case=" << c.name;
            EXPECT_EQ(tm.console.output, c.message) << "case=" << c.name;
        }
    }
}

TEST(NumberedLine, MissingFileGivesTheOpenMessage) {
    test::TestMachine tm;
    test::TempDir dir;
    std::string path = dir / "NONE.TXT";
    EXPECT_EQ(tm.run([&] { lock::read_numbered_line(path.c_str(), 1, msgs); }), 1);
    EXPECT_EQ(tm.console.output, "open\n");
}

TEST(NumberedLine, LongLineIsMarkedCut) {
    test::TestMachine tm;
    test::TempDir dir;
    std::string path = dir.write("F.TXT", std::string(81, 'y') + "\nshort\n");
    // 81 characters is the shortest line that loses something. Its flag must not carry over to the
    // short line read next.
    EXPECT_TRUE(lock::read_numbered_line(path.c_str(), 1, msgs).cut);
    EXPECT_FALSE(lock::read_numbered_line(path.c_str(), 2, msgs).cut);
}

TEST(Number, ReadsLikeAtol) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Values beyond 32 bits stop at the nearest limit instead of wrapping: 2147483648 is one too
    // many and gives INT32_MAX. A blank between sign and digits ends the number, so "- 5" is 0.
    const Case cases[] = {{"15\n", 15},
                          {"  -7x", -7},
                          {"+3", 3},
                          {"", 0},
                          {"abc", 0},
                          {"\t42\n", 42},
                          {"65537", 65537},
                          {"99999999999", INT32_MAX},
                          {"-99999999999", INT32_MIN},
                          {"- 5", 0},
                          {"2147483648", INT32_MAX},
                          {"-2147483648", INT32_MIN}};
    for (const Case& c : cases) EXPECT_EQ(kit::number(c.text), c.value) << "case=" << c.text;
    // The low 16 bits are read as signed: 65537 is 65536 + 1 and leaves 1, and 40000 - 65536 is
    // -25536.
    EXPECT_EQ(kit::low16(65537), 1);
    EXPECT_EQ(kit::low16(40000), -25536);
}

}  // namespace
