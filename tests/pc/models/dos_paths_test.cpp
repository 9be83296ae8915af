/*
 * Checks how host_path turns DOS names into host paths and what get_attributes reports for them.
 * The fixture maps C: to a temporary directory and D: to a directory inside it, and SetUp fills
 * the tree with names in mixed case. Expected paths are compared as exact strings: absolute DOS
 * paths give absolute host paths, relative ones stay relative. The relative tests change the
 * working directory of the whole process and put it back before they check results.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "pc/models/dos/files.h"
#include "support/test_machine.h"

namespace {

// A BBS tree on disk in lower case, reached through DOS names.
class DosPaths : public ::testing::Test {
protected:
    test::TempDir dir;
    pc::Config config() {
        pc::Config c;
        c.drives['C' - 'A'] = dir.path();
        // D: lies inside C:, so D:\MWORK and C:\TRIBBS\MWORK are one directory, and a path that
        // climbed out of D: would show up as a different string.
        c.drives['D' - 'A'] = dir / "tribbs";
        return c;
    }
    // config() reads dir, so dir must stay declared above this member.
    test::TestMachine tm{config()};
    void SetUp() override {
        dir.write("tribbs/mwork/users.dat", "");
        dir.write("tribbs/Node1/DOOR.SYS", "");
    }
};

TEST_F(DosPaths, Translation) {
    const std::string root = dir.path();
    struct Case {
        const char* name;
        const char* dos;
        std::string host;
    } cases[] = {
        {"upper finds lower", "C:\\TRIBBS\\MWORK\\USERS.DAT", root + "/tribbs/mwork/users.dat"},
        {"mixed case on disk", "c:\\tribbs\\node1\\door.sys", root + "/tribbs/Node1/DOOR.SYS"},
        {"missing file keeps case", "C:\\TRIBBS\\MWORK\\USERS.IDX",
         root + "/tribbs/mwork/USERS.IDX"},
        {"missing directory keeps case", "C:\\TRIBBS\\NWORK\\DOORS.TMP",
         root + "/tribbs/NWORK/DOORS.TMP"},
        {"second drive", "D:\\MWORK\\USERS.DAT", root + "/tribbs/mwork/users.dat"},
        {"slashes and doubled separators", "C:/TRIBBS//MWORK\\USERS.DAT",
         root + "/tribbs/mwork/users.dat"},
        {"no drive: current drive", "\\TRIBBS\\MWORK", root + "/tribbs/mwork"},
        {"unmapped drive is the host root", "E:\\TMP", "/tmp"},
        {"drive root", "C:\\", root},
    };
    // A component found on disk takes the disk's spelling, and one that is not found keeps the
    // caller's: USERS.IDX stays in capitals below the lower-case tribbs/mwork.
    for (const auto& c : cases) EXPECT_EQ(pc::dos::host_path(c.dos), c.host) << "case=" << c.name;
}

TEST_F(DosPaths, RelativeToTheCurrentDirectory) {
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir((dir / "tribbs").c_str()), 0);
    std::string rel = pc::dos::host_path("MWORK\\USERS.DAT");
    std::string missing = pc::dos::host_path("NAMES.DAT");
    // From tribbs, the .. leads to the root of C:, where TRIBBS is matched to tribbs again.
    std::string up = pc::dos::host_path("..\\TRIBBS\\MWORK");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(rel, "mwork/users.dat");
    EXPECT_EQ(missing, "NAMES.DAT");
    EXPECT_EQ(up, "../tribbs/mwork");
}

TEST_F(DosPaths, DotsStayInsideTheDrive) {
    const std::string root = dir.path();
    // A link inside the tree is the sysop's to place: it is followed as it is.
    ASSERT_EQ(symlink((dir / "tribbs/mwork").c_str(), (dir / "shared").c_str()), 0);
    // Dots are resolved on the DOS path itself. C:\SHARED\..\TRIBBS gives the root's tribbs,
    // whereas the host, following the link first, would look for tribbs inside tribbs. NONE\..
    // cancels out although NONE does not exist.
    struct Case {
        const char* name;
        const char* dos;
        std::string host;
    } cases[] = {
        {"parent of the root is the root", "C:\\..", root},
        {"many parents from the root", "C:\\..\\..\\..\\..\\ETC\\PASSWD", root + "/ETC/PASSWD"},
        {"down, then back above the root", "C:\\TRIBBS\\..\\..\\..\\TRIBBS\\MWORK\\USERS.DAT",
         root + "/tribbs/mwork/users.dat"},
        {"dots are this directory", "C:\\TRIBBS\\.\\MWORK\\.\\USERS.DAT",
         root + "/tribbs/mwork/users.dat"},
        {"a missing directory left again", "C:\\TRIBBS\\NONE\\..\\MWORK\\USERS.DAT",
         root + "/tribbs/mwork/users.dat"},
        {"second drive's own root", "D:\\..\\..\\MWORK", root + "/tribbs/mwork"},
        {"a link is followed", "C:\\SHARED\\USERS.DAT", root + "/shared/users.dat"},
        {"the link's parent is the drive's", "C:\\SHARED\\..\\TRIBBS", root + "/tribbs"},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::dos::host_path(c.dos), c.host) << "case=" << c.name;
}

TEST_F(DosPaths, RelativeDotsStopAtTheDrivesRoot) {
    // The number of .. kept depends on how deep the working directory is below the drive's root.
    // From tribbs, one level down, ..\..\..\ETC keeps one and becomes ../ETC; from tribbs/mwork
    // two are kept. For D: that same directory is one level down, so one is kept. A path that
    // cancels out entirely becomes "." and not an empty string.
    struct Case {
        const char* name;
        const char* cwd;  // under the temporary directory (drive C:)
        const char* dos;
        const char* host;
    } cases[] = {
        {"one level up is the root", "tribbs", "..\\..\\..\\ETC", "../ETC"},
        {"back to the start", "tribbs", "MWORK\\..", "."},
        {"down and up past the start", "tribbs", "MWORK\\..\\..\\..\\TRIBBS", "../tribbs"},
        {"two levels below the root", "tribbs/mwork", "..\\..\\..\\TRIBBS\\MWORK",
         "../../tribbs/mwork"},
        {"drive letter, relative", "tribbs", "C:..\\..\\TRIBBS", "../tribbs"},
        {"below D:'s root, as far as D:", "tribbs/mwork", "D:..\\..\\MWORK", "../mwork"},
    };
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    for (const auto& c : cases) {
        ASSERT_EQ(chdir((dir / c.cwd).c_str()), 0) << "case=" << c.name;
        std::string host = pc::dos::host_path(c.dos);
        ASSERT_EQ(chdir(old), 0);
        EXPECT_EQ(host, c.host) << "case=" << c.name;
    }
}

TEST_F(DosPaths, Attributes) {
    struct Case {
        const char* name;
        const char* dos;
        int result;
        unsigned attributes;
    } cases[] = {
        {"file", "C:\\TRIBBS\\MWORK\\USERS.DAT", 0, pc::dos::attr_archive},
        {"directory", "C:\\TRIBBS\\MWORK", 0, pc::dos::attr_directory},
        {"missing", "C:\\TRIBBS\\LOCK.ANS", -1, 0},
        {"below a file", "C:\\TRIBBS\\MWORK\\USERS.DAT\\X", -1, 0},
    };
    for (const auto& c : cases) {
        unsigned a = 0;
        errno = 0;
        EXPECT_EQ(pc::dos::get_attributes(c.dos, &a), c.result) << "case=" << c.name;
        if (c.result == 0) {
            // The read-only bit is masked out, so the table pins down archive for a file and
            // directory for a directory, nothing more.
            EXPECT_EQ(a & ~pc::dos::attr_readonly, c.attributes) << "case=" << c.name;
        } else {
            // A name below a file counts as missing too, where the host's own stat would say
            // ENOTDIR.
            EXPECT_EQ(errno, ENOENT) << "case=" << c.name;
        }
    }
}

}  // namespace
