// INT 21h current drive and directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "pc/core/pc.h"
#include "pc/models/dos/process.h"
#include "support/test_machine.h"

namespace {

// Fixture with a temporary directory as C:. The machine is built from config(), so dir has to be
// declared before tm.
struct Process : ::testing::Test {
    test::TempDir dir;
    pc::Config config() const {
        pc::Config c;
        c.drives['C' - 'A'] = dir.path();
        return c;
    }
    test::TestMachine tm{config()};
    // The host process's working directory, which the DOS directory calls move; empty if getcwd
    // fails.
    std::string cwd() {
        char buf[PATH_MAX] = {};
        return ::getcwd(buf, sizeof buf) ? buf : "";
    }
};

TEST_F(Process, DriveThroughInt21) {
    pc::Regs in{}, out{};
    in.h.ah = 0x19;
    pc::int86(0x21, &in, &out);
    // AH=19h numbers drives from 0 for A:, so C: is 2.
    EXPECT_EQ(out.h.al, 2) << "C:";
    in.h.ah = 0x0E;
    in.h.dl = 3;
    pc::int86(0x21, &in, &out);
    // AH=0Eh selects the drive in DL and answers with the number of drive letters, here 26.
    EXPECT_EQ(out.h.al, 26);
    in.h.ah = 0x19;
    pc::int86(0x21, &in, &out);
    EXPECT_EQ(out.h.al, 3) << "D:";
}

TEST_F(Process, DirectoryThroughInt21) {
    dir.write("Bbs/Node2/x", "");
    const uint16_t seg = 0x2000;
    const char path[] = "\\BBS\\NODE2";
    // sizeof counts the closing zero byte, so the string at DS:DX is terminated.
    for (size_t i = 0; i < sizeof path; ++i) pc::pokeb(seg, uint16_t(0x100 + i), uint8_t(path[i]));
    pc::Regs in{}, out{};
    pc::SegRegs s{};
    s.ds = seg;
    in.h.ah = 0x3B;
    in.x.dx = 0x100;
    pc::int86x(0x21, &in, &out, &s);
    EXPECT_EQ(out.x.cflag, 0);
    EXPECT_EQ(cwd(), dir.path() + "/Bbs/Node2");
    in.h.ah = 0x47;
    // DL=0 asks for the current drive. The answer at DS:SI has no drive letter or leading
    // backslash, and shows the names as spelled on disk.
    in.h.dl = 0;
    in.x.si = 0x200;
    pc::int86x(0x21, &in, &out, &s);
    std::string got;
    for (uint16_t i = 0; pc::peekb(seg, uint16_t(0x200 + i)) != 0; ++i)
        got += char(pc::peekb(seg, uint16_t(0x200 + i)));
    EXPECT_EQ(got, "Bbs\\Node2");
    const char missing[] = "\\NONE";
    for (size_t i = 0; i < sizeof missing; ++i)
        pc::pokeb(seg, uint16_t(0x100 + i), uint8_t(missing[i]));
    in.h.ah = 0x3B;
    pc::int86x(0x21, &in, &out, &s);
    // Failure is carry set with AX=3, path not found.
    EXPECT_EQ(out.x.cflag, 1);
    EXPECT_EQ(out.x.ax, 3);
}

TEST_F(Process, CurrentDirectoryFromTheDriveRoot) {
    dir.write("A/B/x", "");
    ASSERT_EQ(pc::dos::set_current_dir("C:\\a\\b"), 0);
    char buf[81] = {};
    ASSERT_TRUE(pc::dos::get_current_dir(buf, sizeof buf));
    EXPECT_STREQ(buf, "A\\B");
    // "A\B" takes four bytes with its zero, so a buffer of three is refused rather than filled
    // with a shortened path.
    char small[3] = {};
    EXPECT_FALSE(pc::dos::get_current_dir(small, sizeof small));
    ASSERT_EQ(pc::dos::set_current_dir("\\"), 0);
    ASSERT_TRUE(pc::dos::get_current_dir(buf, sizeof buf));
    EXPECT_STREQ(buf, "");
}

TEST_F(Process, NoConsoleNoShell) { EXPECT_EQ(pc::dos::run_command_interpreter("x\n"), -1); }

}  // namespace
