#include <sys/stat.h>

#include <filesystem>

#include "bbs_fixture.h"
#include "bbsdata/datafile.h"
#include "bbsdata/transfer.h"
#include "pc/dos/files.h"

namespace {

using test::BbsFixture;
using test::pattern;

class Datafile : public BbsFixture {};

TEST_F(Datafile, RecordNOfSizeSLiesAtNMinusOneTimesS) {
    dir.write(bbs("USERS.DAT"), pattern(4 * 1024));
    dir.write(bbs("DOORS.TMP"), pattern(3 * 42));
    DATAFILE<USERSDATA> users;
    DATAFILE<DOORSTMPDATA> doors;
    users.open("C:\\BBS\\USERS.DAT");
    doors.open("C:\\BBS\\DOORS.TMP");
    struct Case {
        const char* name;
        int32_t n;
        bool users;
        size_t offset;
    } cases[] = {
        {"users record 1", 1, true, 0},
        {"users record 3", 3, true, 2048},
        {"doors record 1", 1, false, 0},
        {"doors record 2", 2, false, 42},
    };
    const std::string all = pattern(4 * 1024);
    for (const auto& c : cases) {
        if (c.users) {
            users.read(c.n);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(users.record.bytes), 1024),
                      all.substr(c.offset, 1024))
                << "case=" << c.name;
        } else {
            doors.read(c.n);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(doors.record.bytes), 42),
                      all.substr(c.offset, 42))
                << "case=" << c.name;
        }
    }
}

TEST_F(Datafile, RecordCountIsWholeRecords) {
    struct Case {
        size_t length;
        int32_t users, spf;
    } cases[] = {{0, 0, 0}, {1023, 0, 1023}, {1024, 1, 1024}, {2049, 2, 2049}};
    for (const auto& c : cases) {
        dir.write(bbs("F.DAT"), std::string(c.length, 'x'));
        DATAFILE<USERSDATA> users;
        DATAFILE<USERSSUPFILES> spf;
        users.open("C:\\BBS\\F.DAT");
        spf.open("C:\\BBS\\F.DAT");
        std::fseek(users.fp, 7, SEEK_SET);
        EXPECT_EQ(users.record_count(), c.users) << "case=" << c.length;
        EXPECT_EQ(std::ftell(users.fp), 7) << "case=" << c.length;
        EXPECT_EQ(spf.record_count(), c.spf) << "case=" << c.length;
    }
    DATAFILE<USERSDATA> closed;
    EXPECT_EQ(closed.record_count(), 0);
}

TEST_F(Datafile, OpenUpperCasesThePathAndCreatesWithoutEmptying) {
    dir.write(bbs("MWORK/users.dat"), "KEEP");
    DATAFILE<USERSDATA> users;
    users.open("c:\\bbs\\mwork\\users.dat");
    EXPECT_STREQ(users.file_path, "C:\\BBS\\MWORK\\USERS.DAT");
    EXPECT_EQ(users.is_open, 1);
    EXPECT_EQ(dir.read(bbs("MWORK/users.dat")), "KEEP");

    DATAFILE<DOORSTMPDATA> doors;
    doors.open("C:\\BBS\\NEW.TMP");
    EXPECT_EQ(doors.is_open, 1);
    EXPECT_TRUE(std::filesystem::exists(dir / bbs("NEW.TMP")));
    EXPECT_EQ(doors.record_count(), 0);
    doors.open("C:\\BBS\\NEW.TMP");  // found again with r+b
    EXPECT_EQ(doors.is_open, 1);
    EXPECT_EQ(elapsed_ms(), 0);
}

TEST_F(Datafile, CreateStepKeepsWhatAnotherNodeWrote) {
    // The w+b step after a missing r+b: the file appeared in between.
    dir.write(bbs("DOORS.TMP"), "OTHER NODE");
    FILE* f = open_shared("C:\\BBS\\DOORS.TMP", "w+b", pc::dos::sh_denyno);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(dir.read(bbs("DOORS.TMP")), "OTHER NODE");
}

TEST_F(Datafile, OpenSharedGivesUpAtOnceOnlyForAMissingFile) {
    dir.write(bbs("SUB/X"), "");
    struct Case {
        const char* name;
        const char* path;
        int64_t waited_ms;
        bool enoent;
    } cases[] = {
        {"missing file", "C:\\BBS\\NONE.DAT", 0, true},
        {"missing directory", "C:\\BBS\\NONE\\X.DAT", 0, true},
        {"a directory: access denied", "C:\\BBS\\SUB", 60 * 1000, false},
    };
    for (const auto& c : cases) {
        int64_t start = elapsed_ms();
        errno = 0;
        EXPECT_EQ(open_shared(c.path, "r+b", pc::dos::sh_denyno), nullptr) << "case=" << c.name;
        EXPECT_EQ(errno == ENOENT, c.enoent) << "case=" << c.name;
        EXPECT_EQ(elapsed_ms() - start, c.waited_ms) << "case=" << c.name;
    }
}

TEST_F(Datafile, UnableToOpen) {
    dir.write(bbs("SUB/X"), "");
    struct Case {
        const char* name;
        const char* path;
        const char* message;
        int64_t waited_ms;
    } cases[] = {
        {"missing directory", "c:\\bbs\\nowork\\users.dat",
         "Unable to open: C:\\BBS\\NOWORK\\USERS.DAT", 0},
        {"a directory", "C:\\BBS\\SUB", "Unable to open: C:\\BBS\\SUB", 60 * 1000},
    };
    for (const auto& c : cases) {
        start(true);
        DATAFILE<USERSDATA> users;
        EXPECT_EQ(tm->run([&] { users.open(c.path); }), 1) << "case=" << c.name;
        EXPECT_EQ(console(), c.message) << "case=" << c.name;
        EXPECT_EQ(elapsed_ms(), c.waited_ms) << "case=" << c.name;
        EXPECT_EQ(users.is_open, 0) << "case=" << c.name;
    }
}

TEST_F(Datafile, TransferThatCannotSucceedEndsTheProgram) {
    dir.write(bbs("DOORS.TMP"), pattern(42 + 41));
    dir.write(bbs("EMPTY.TMP"), "");
    struct Case {
        const char* name;
        const char* path;
        bool write;
        int32_t n;
        const char* message;
    } cases[] = {
        {"record 0", "C:\\BBS\\DOORS.TMP", false, 0,
         "Unable to read record 0 of C:\\BBS\\DOORS.TMP"},
        {"negative record", "C:\\BBS\\DOORS.TMP", false, -5,
         "Unable to read record -5 of C:\\BBS\\DOORS.TMP"},
        {"empty file", "c:\\bbs\\empty.tmp", false, 1,
         "Unable to read record 1 of C:\\BBS\\EMPTY.TMP"},
        {"partial record", "C:\\BBS\\DOORS.TMP", false, 2,
         "Unable to read record 2 of C:\\BBS\\DOORS.TMP"},
        {"past the end", "C:\\BBS\\DOORS.TMP", false, 9,
         "Unable to read record 9 of C:\\BBS\\DOORS.TMP"},
        {"offset past 2^31", "C:\\BBS\\DOORS.TMP", false, 51130564,
         "Unable to read record 51130564 of C:\\BBS\\DOORS.TMP"},
        {"write record 0", "C:\\BBS\\DOORS.TMP", true, 0,
         "Unable to write record 0 of C:\\BBS\\DOORS.TMP"},
        {"disk full", "D:\\dev\\full", true, 1, "Unable to write record 1 of D:\\DEV\\FULL"},
    };
    for (const auto& c : cases) {
        start(true);
        DATAFILE<DOORSTMPDATA> doors;
        doors.open(c.path);
        ASSERT_EQ(doors.is_open, 1) << "case=" << c.name;
        std::memset(doors.record.bytes, 0xA5, sizeof doors.record.bytes);
        const DOORSTMPDATA before = doors.record;
        EXPECT_EQ(tm->run([&] { c.write ? doors.write(c.n) : doors.read(c.n); }), 1)
            << "case=" << c.name;
        EXPECT_EQ(console(), c.message) << "case=" << c.name;
        EXPECT_EQ(std::memcmp(doors.record.bytes, before.bytes, 42), 0) << "case=" << c.name;
        EXPECT_EQ(elapsed_ms(), 0) << "case=" << c.name;
    }
    EXPECT_EQ(dir.read(bbs("DOORS.TMP")), pattern(42 + 41));
}

TEST_F(Datafile, ErrorReportIsBounded) {
    std::string long_name(3000, 'N');
    EXPECT_EQ(tm->run([&] { default_error_report("Unable to open: %s", long_name.c_str()); }), 1);
    EXPECT_EQ(console().size(), 1023u);
    EXPECT_EQ(console().substr(0, 16), "Unable to open: ");
}

TEST_F(Datafile, PathJoin) {
    struct Case {
        const char* dir;
        const char* name;
        const char* joined;
    } cases[] = {
        {"C:\\BBS", "SYSDAT1.DAT", "C:\\BBS\\SYSDAT1.DAT"},
        {"C:\\BBS\\", "SYSDAT1.DAT", "C:\\BBS\\SYSDAT1.DAT"},
        {"", "SYSDAT1.DAT", "\\SYSDAT1.DAT"},
        {"C:", "MWORK\\USERS.DAT", "C:\\MWORK\\USERS.DAT"},
    };
    for (const auto& c : cases) {
        char out[81] = {};
        EXPECT_STREQ(path_join(out, c.dir, c.name), c.joined) << "case=" << c.dir;
    }
    std::string dir79(79, 'D');
    char out[81] = {};
    EXPECT_EQ(std::string(path_join(out, dir79.c_str(), "")), dir79 + "\\");
    EXPECT_EQ(tm->run([&] { path_join(out, dir79.c_str(), "X"); }), 1);
    EXPECT_EQ(console(), "Path too long: " + dir79 + "\\X");
}

TEST_F(Datafile, LongPathIsRefused) {
    std::string path = "C:\\" + std::string(78, 'P');
    DATAFILE<USERSDATA> users;
    EXPECT_EQ(tm->run([&] { users.open(path.c_str()); }), 1);
    EXPECT_EQ(console(), "Path too long: " + path);
    EXPECT_EQ(users.is_open, 0);
}

}  // namespace
