/*
 * Checks how record files are opened, counted, read and written, and how failures end the program,
 * in a temporary tree seen as C:\BBS\. Tests plant host files through dir, drive a DATAFILE or the
 * path helpers with DOS paths, then compare the record buffer, the host file, the console text and
 * the machine's clock. Calls expected to end the program go through tm->run, whose result is the
 * exit status, 1 for these failures. Loops that call start(true) get a new console and clock for
 * the case.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "bbs_fixture.h"
#include "bbsdata/datafile.h"
#include "bbsdata/transfer.h"
#include "pc/models/dos/files.h"

namespace {

using test::BbsFixture;
using test::pattern;

class Datafile : public BbsFixture {};

// Records count from 1, so users record 3 lies at (3 - 1) * 1024 = 2048 and doors record 2 at 42.
// The pattern repeats every 251 bytes, which divides neither record size, so a read from a
// neighbouring record shows up as different bytes.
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
    // Both files start with the same pattern, so this one string holds the expected bytes for
    // either.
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

// A trailing partial record is not counted: 2049 bytes make two 1024-byte records, while the same
// file seen as one-byte records counts 2049.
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
        // An odd position is set first, so a count that seeks to the end and fails to come back is
        // caught below.
        std::fseek(users.fp, 7, SEEK_SET);
        EXPECT_EQ(users.record_count(), c.users) << "case=" << c.length;
        EXPECT_EQ(std::ftell(users.fp), 7) << "case=" << c.length;
        EXPECT_EQ(spf.record_count(), c.spf) << "case=" << c.length;
    }
    // Never opened, so there is no stream to measure and the count must be 0.
    DATAFILE<USERSDATA> closed;
    EXPECT_EQ(closed.record_count(), 0);
}

// The host file has a lower-case name and must still be found through the upper-cased path. Its
// four bytes surviving shows that opening an existing file does not truncate it.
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
    // Neither creating the missing file nor opening it again may go through a retry wait.
    EXPECT_EQ(elapsed_ms(), 0);
}

TEST_F(Datafile, CreateStepKeepsWhatAnotherNodeWrote) {
    // The w+b step after a missing r+b: the file appeared in between.
    dir.write(bbs("DOORS.TMP"), "OTHER NODE");
    // Plain fopen would cut an existing file to nothing with w+b; open_shared has to leave the ten
    // bytes in place.
    FILE* f = open_shared("C:\\BBS\\DOORS.TMP", "w+b", pc::dos::sh_denyno);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(dir.read(bbs("DOORS.TMP")), "OTHER NODE");
}

// No byte more fits in a file while it lives, as on a full disk (the file
// size limit, its signal ignored).
class NoRoomForWrites {
public:
    // With SIGXFSZ ignored, a write over the limit fails with an error instead of killing the test
    // process. The limit covers the whole process, test output to a regular file included, so keep
    // the object's life short.
    NoRoomForWrites() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_signal_ = signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        // Only the soft limit drops. The hard limit stays as it was, so the destructor can raise
        // the soft one again without privileges.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoRoomForWrites() {
        // The limit goes back before the signal handler does; the other way round, a write in
        // between could end the process.
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_signal_);
    }

private:
    rlimit saved_{};
    sighandler_t old_signal_ = SIG_DFL;
};

// Descriptors run out for as long as it lives: every open fails with EMFILE.
class NoDescriptorsLeft {
public:
    NoDescriptorsLeft() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        // dup returns the lowest free descriptor number, and the limit is one above the highest
        // number allowed. With 0 to 5 open it returns 6, and a limit of 6 leaves no number for a
        // new descriptor, while those already open keep working.
        int lowest_free = dup(0);
        close(lowest_free);
        rlimit none = saved_;
        none.rlim_cur = rlim_t(lowest_free);
        setrlimit(RLIMIT_NOFILE, &none);
    }
    ~NoDescriptorsLeft() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

// The things that are not files, each in a file's place under the tree.
void place_non_files(const test::TempDir& dir) {
    // Writing a file below SUB is what makes SUB a directory.
    dir.write("bbs/SUB/X", "");
    mkfifo((dir / "bbs/PIPE.DAT").c_str(), 0600);
    symlink("/dev/zero", (dir / "bbs/ZERO.DAT").c_str());
}

// A missing file or a non-file will not change by waiting, so those cases fail with no time
// passed. A descriptor may become free, so that case is retried for 60 seconds of machine time
// before EMFILE is returned.
TEST_F(Datafile, OpenSharedWaitsOnlyWhereWaitingCanHelp) {
    place_non_files(dir);
    dir.write(bbs("USERS.DAT"), "");
    struct Case {
        const char* name;
        const char* path;
        bool no_descriptors;
        int64_t waited_ms;
        int error;
    } cases[] = {
        {"missing file", "C:\\BBS\\NONE.DAT", false, 0, ENOENT},
        {"missing directory", "C:\\BBS\\NONE\\X.DAT", false, 0, ENOENT},
        {"a directory", "C:\\BBS\\SUB", false, 0, EACCES},
        {"a FIFO", "C:\\BBS\\PIPE.DAT", false, 0, EACCES},
        {"a device", "C:\\BBS\\ZERO.DAT", false, 0, EACCES},
        {"out of descriptors", "C:\\BBS\\USERS.DAT", true, 60 * 1000, EMFILE},
    };
    for (const auto& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' own checks need descriptors (a pipe to probe memory):
        // without one left they report faults that are not there.
        if (c.no_descriptors) continue;
#endif
        int64_t start = elapsed_ms();
        errno = 0;
        FILE* f = nullptr;
        int error = 0;
        {
            // The limit lasts only for this block, because the checks after it may need
            // descriptors themselves. errno is copied before the block ends, since restoring the
            // limit could change it.
            std::optional<NoDescriptorsLeft> limit;
            if (c.no_descriptors) limit.emplace();
            f = open_shared(c.path, "r+b", pc::dos::sh_denyno);
            error = errno;
        }
        EXPECT_EQ(f, nullptr) << "case=" << c.name;
        EXPECT_EQ(error, c.error) << "case=" << c.name;
        EXPECT_EQ(elapsed_ms() - start, c.waited_ms) << "case=" << c.name;
    }
}

// The same non-files as above, now through DATAFILE::open, which ends the program instead of
// returning null. The message carries the upper-cased path even where the caller gave lower case.
TEST_F(Datafile, UnableToOpen) {
    place_non_files(dir);
    struct Case {
        const char* name;
        const char* path;
        const char* message;
    } cases[] = {
        {"missing directory", "c:\\bbs\\nowork\\users.dat",
         "Unable to open: C:\\BBS\\NOWORK\\USERS.DAT"},
        {"a directory", "C:\\BBS\\SUB", "Unable to open: C:\\BBS\\SUB"},
        {"a FIFO", "C:\\BBS\\PIPE.DAT", "Unable to open: C:\\BBS\\PIPE.DAT"},
        {"a device", "C:\\BBS\\ZERO.DAT", "Unable to open: C:\\BBS\\ZERO.DAT"},
    };
    for (const auto& c : cases) {
        // Without a new machine, console() would still hold the previous case's message.
        start(true);
        DATAFILE<USERSDATA> users;
        EXPECT_EQ(tm->run([&] { users.open(c.path); }), 1) << "case=" << c.name;
        EXPECT_EQ(console(), c.message) << "case=" << c.name;
        EXPECT_EQ(elapsed_ms(), 0) << "case=" << c.name;
        EXPECT_EQ(users.is_open, 0) << "case=" << c.name;
    }
}

// EXPECT_EXIT runs its block in a child process, so giving up root there does not affect later
// tests. The group is dropped before the user, as it could not be changed afterwards. The child
// exits with 0 only if the program ended with status 1, the right message and no waiting; 2 means
// root could not be given up.
TEST_F(Datafile, PermissionDeniedEndsAtOnce) {
    std::string file = dir.write(bbs("LOCKED.DAT"), "x");
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    // The other user must be able to walk down to the file, so that the refusal comes from the
    // file's own mode and not from a directory.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "bbs").c_str(), 0755), 0);
    // Root opens anything, so the open is tried as another user.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
            DATAFILE<USERSDATA> users;
            bool ended = tm->run([&] { users.open("C:\\BBS\\LOCKED.DAT"); }) == 1;
            _exit(ended && console() == "Unable to open: C:\\BBS\\LOCKED.DAT" && elapsed_ms() == 0
                      ? 0
                      : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// DOORS.TMP is 83 bytes, one whole record and 41 bytes of a second, so record 2 falls one byte
// short. Record 51130564 starts at 51130563 * 42 = 2147483646 and ends beyond 2^31, which must not
// wrap round to a valid offset.
TEST_F(Datafile, TransferThatCannotSucceedEndsTheProgram) {
    dir.write(bbs("DOORS.TMP"), pattern(42 + 41));
    dir.write(bbs("EMPTY.TMP"), "");
    dir.write(bbs("FULL.TMP"), "");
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
        {"no room on the disk", "C:\\BBS\\FULL.TMP", true, 1,
         "Unable to write record 1 of C:\\BBS\\FULL.TMP"},
    };
    for (const auto& c : cases) {
        start(true);
        DATAFILE<DOORSTMPDATA> doors;
        doors.open(c.path);
        ASSERT_EQ(doors.is_open, 1) << "case=" << c.name;
        // A recognisable fill, so that a failed read which copied even part of a record into the
        // buffer is noticed.
        std::memset(doors.record.bytes, 0xA5, sizeof doors.record.bytes);
        const DOORSTMPDATA before = doors.record;
        std::optional<NoRoomForWrites> full;
        // Set up after the open, so only the write meets the limit. The std::string makes this
        // compare text, not pointers.
        if (c.path == std::string("C:\\BBS\\FULL.TMP")) full.emplace();
        EXPECT_EQ(tm->run([&] { c.write ? doors.write(c.n) : doors.read(c.n); }), 1)
            << "case=" << c.name;
        // Room is given back before the checks, whose own output may go to a file.
        full.reset();
        EXPECT_EQ(console(), c.message) << "case=" << c.name;
        EXPECT_EQ(std::memcmp(doors.record.bytes, before.bytes, 42), 0) << "case=" << c.name;
        EXPECT_EQ(elapsed_ms(), 0) << "case=" << c.name;
    }
    // Checked after the loop: neither the failed reads nor the refused write to record 0 changed
    // the file.
    EXPECT_EQ(dir.read(bbs("DOORS.TMP")), pattern(42 + 41));
}

// The report is cut at 1023 characters with the prefix included: 16 for "Unable to open: " and
// 1007 of the 3000 letters.
TEST_F(Datafile, ErrorReportIsBounded) {
    std::string long_name(3000, 'N');
    EXPECT_EQ(tm->run([&] { default_error_report("Unable to open: %s", long_name.c_str()); }), 1);
    EXPECT_EQ(console().size(), 1023u);
    EXPECT_EQ(console().substr(0, 16), "Unable to open: ");
}

// One backslash is added unless the directory already ends in one. An empty directory and a bare
// drive get it too, so both give a path from the root.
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
    // 79 letters and the added backslash make 80 characters, which just fill the 81-byte buffer
    // with its terminator. One more letter has to end the program instead of writing past the
    // buffer.
    std::string dir79(79, 'D');
    char out[81] = {};
    EXPECT_EQ(std::string(path_join(out, dir79.c_str(), "")), dir79 + "\\");
    EXPECT_EQ(tm->run([&] { path_join(out, dir79.c_str(), "X"); }), 1);
    EXPECT_EQ(console(), "Path too long: " + dir79 + "\\X");
}

// 3 + 78 = 81 characters, one more than a path may have. It is refused with its own message before
// an open is tried, so the object stays closed.
TEST_F(Datafile, LongPathIsRefused) {
    std::string path = "C:\\" + std::string(78, 'P');
    DATAFILE<USERSDATA> users;
    EXPECT_EQ(tm->run([&] { users.open(path.c_str()); }), 1);
    EXPECT_EQ(console(), "Path too long: " + path);
    EXPECT_EQ(users.is_open, 0);
}

}  // namespace
