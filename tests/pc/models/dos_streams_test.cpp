/*
 * Checks the streams that pc::dos opens by DOS name: mode strings, text translation, errors,
 * creation, descriptor flags and whole-record reads. The fixture starts a machine with a temporary
 * directory as C:. Tests place raw bytes there with dir.write, go through an ordinary FILE*, and
 * compare what read_all returns or what dir.read finds on disk. Where the disk is checked after
 * writing, the stream is closed first, since buffered output may not have arrived before. The mode
 * table needs no machine.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pc/models/dos/files.h"
#include "pc/models/dos/modes.h"
#include "support/test_machine.h"

namespace {

class DosStreams : public ::testing::Test {
protected:
    test::TempDir dir;
    pc::Config config() {
        pc::Config c;
        c.drives['C' - 'A'] = dir.path();
        return c;
    }
    // Built from config(), which reads dir, so dir must stay declared above it.
    test::TestMachine tm{config()};

    // Collects what the stream delivers, after any translation, until end of file. c is an int so
    // that a byte FFh is not mistaken for EOF.
    std::string read_all(FILE* f) {
        std::string s;
        int c;
        while ((c = std::fgetc(f)) != EOF) s += char(c);
        return s;
    }
};

TEST(OpenModes, Table) {
    struct Case {
        const char* mode;
        bool valid;
        int flags;
        bool text;
    } cases[] = {
        {"r", true, O_RDONLY, true},
        {"rt", true, O_RDONLY, true},
        {"rb", true, O_RDONLY, false},
        {"r+b", true, O_RDWR, false},
        {"rb+", true, O_RDWR, false},
        {"w", true, O_WRONLY | O_CREAT | O_TRUNC, true},
        {"w+b", true, O_RDWR | O_CREAT | O_TRUNC, false},
        {"a+", true, O_RDWR | O_CREAT | O_APPEND, true},
        {"at", true, O_WRONLY | O_CREAT | O_APPEND, true},
        {"", false, 0, true},
        {"x", false, 0, true},
        {"rbt", false, 0, true},
        {"r++", false, 0, true},
        {"rq", false, 0, true},
    };
    // After r, w or a, a mode may hold one + and one of t or b, in either order; "rbt" and "r++"
    // are refused. Without t or b the stream is text.
    for (const auto& c : cases) {
        pc::dos::OpenMode m = pc::dos::parse_mode(c.mode);
        EXPECT_EQ(m.valid, c.valid) << "case=" << c.mode;
        // For refused modes the flags and text columns are fillers and are not compared.
        if (!c.valid) continue;
        EXPECT_EQ(m.flags, c.flags) << "case=" << c.mode;
        EXPECT_EQ(m.text, c.text) << "case=" << c.mode;
    }
}

TEST_F(DosStreams, TextModeReading) {
    // In the literals, \x1a ends where it does because T is not a hex digit; a following letter
    // from A to F would be read as part of the escape.
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"CR LF lines", "ONE\r\nTWO\r\n", "ONE\nTWO\n"},
        {"Ctrl-Z ends the file", "ONE\r\n\x1aTWO\r\n", "ONE\n"},
        {"lone CR dropped", "A\rB", "AB"},
        {"only CRs", std::string(5000, '\r') + "X", "X"},
        {"LF lines kept", "A\nB", "A\nB"},
        {"empty", "", ""},
    };
    // CRs are dropped wherever they stand, not just before LF, and 1Ah ends the text. In the case
    // with 5000 CRs, a stretch of input that yields no characters must not pass for end of file,
    // as an X still follows.
    for (const auto& c : cases) {
        dir.write("DROP.TXT", c.bytes);
        FILE* f = pc::dos::fopen("C:\\DROP.TXT", "rt");
        ASSERT_NE(f, nullptr) << "case=" << c.name;
        EXPECT_EQ(read_all(f), c.text) << "case=" << c.name;
        std::fclose(f);
    }
}

TEST_F(DosStreams, DefaultModeIsTextAndBinaryIsRaw) {
    // Five bytes on disk: the text stream delivers two characters and stops at 1Ah, the binary
    // stream delivers all five.
    dir.write("A.TXT", "X\r\n\x1aY");
    FILE* t = pc::dos::fopen("C:\\A.TXT", "r");
    FILE* b = pc::dos::fopen("C:\\A.TXT", "rb");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(read_all(t), "X\n");
    EXPECT_EQ(read_all(b), "X\r\n\x1aY");
    std::fclose(t);
    std::fclose(b);
}

TEST_F(DosStreams, TextModeWritesCrLf) {
    FILE* f = pc::dos::fopen("C:\\OUT.TXT", "wt");
    ASSERT_NE(f, nullptr);
    // Eight characters go in and ten bytes reach the disk, one CR added per line.
    std::fputs("ONE\nTWO\n", f);
    std::fclose(f);
    EXPECT_EQ(dir.read("OUT.TXT"), "ONE\r\nTWO\r\n");
}

TEST_F(DosStreams, AppendPlusCreatesAndReadsFromTheStart) {
    FILE* f = pc::dos::fopen("C:\\NAMES.DAT", "a+");
    ASSERT_NE(f, nullptr);
    // The file was missing, so "a+" creates it and the first read finds nothing.
    EXPECT_EQ(std::fgetc(f), EOF);
    std::fclose(f);
    EXPECT_EQ(dir.read("NAMES.DAT"), "");
    dir.write("NAMES.DAT", "SYSOP\r\n");
    f = pc::dos::fopen("C:\\NAMES.DAT", "a+");
    char line[40] = {};
    // Reading in "a+" starts at the first byte although writes go to the end. The mode is text by
    // default, so the CR is gone from the line.
    ASSERT_TRUE(std::fgets(line, sizeof line, f));
    EXPECT_STREQ(line, "SYSOP\n");
    std::fclose(f);
}

TEST_F(DosStreams, OpenFailuresAsDosReportsThem) {
    dir.write("FILE", "x");
    dir.write("SUB/X", "x");
    // A plain host open of a FIFO can block until the other end is opened, and /dev/zero never
    // reaches end of file, so a stream on either could hang its caller.
    ASSERT_EQ(mkfifo((dir / "PIPE").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir / "ZERO").c_str()), 0);
    struct Case {
        const char* name;
        const char* path;
        const char* mode;
        bool enoent;
    } cases[] = {
        {"missing file", "C:\\NONE.DAT", "rb", true},
        {"missing directory", "C:\\NODIR\\NONE.DAT", "r+b", true},
        {"missing directory, create", "C:\\NODIR\\NONE.DAT", "w+b", true},
        {"file used as directory", "C:\\FILE\\NONE.DAT", "r+b", true},
        {"directory for reading", "C:\\SUB", "rb", false},
        {"directory for update", "C:\\SUB", "r+b", false},
        {"directory, text", "C:\\SUB", "rt", false},
        {"FIFO for reading: no wait for a writer", "C:\\PIPE", "rt", false},
        {"FIFO for writing: no wait for a reader", "C:\\PIPE", "wb", false},
        {"device for reading", "C:\\ZERO", "rt", false},
        {"device, create", "C:\\ZERO", "w+b", false},
        {"bad mode", "C:\\FILE", "q", false},
    };
    // ENOENT is kept for names that are not there, including one below a plain file, where the
    // host would say ENOTDIR. Directories, FIFOs and devices exist but are refused, so they must
    // report something else.
    for (const auto& c : cases) {
        errno = 0;
        FILE* f = pc::dos::fopen(c.path, c.mode);
        EXPECT_EQ(f, nullptr) << "case=" << c.name;
        // Reached with a stream only if the check above failed; closing it keeps later cases
        // unaffected.
        if (f) std::fclose(f);
        if (c.enoent)
            EXPECT_EQ(errno, ENOENT) << "case=" << c.name;
        else
            EXPECT_NE(errno, ENOENT) << "case=" << c.name;
    }
}

TEST_F(DosStreams, OpenOrCreateNeverEmpties) {
    dir.write("USERS.DAT", "KEEP");
    // Covers both branches: an existing file keeps its bytes, a missing one is created and can be
    // written and read.
    FILE* f = pc::dos::fsopen_or_create("C:\\USERS.DAT", pc::dos::sh_denyno);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(dir.read("USERS.DAT"), "KEEP");
    f = pc::dos::fsopen_or_create("C:\\NEW.DAT", pc::dos::sh_denyno);
    ASSERT_NE(f, nullptr);
    std::fputs("AB", f);
    // C requires a repositioning or flush between writing and reading on an update stream; rewind
    // does that and goes back to the start.
    std::rewind(f);
    EXPECT_EQ(read_all(f), "AB");
    std::fclose(f);
    EXPECT_EQ(dir.read("NEW.DAT"), "AB");
}

TEST_F(DosStreams, EveryDescriptorIsCloseOnExec) {
    dir.write("A.DAT", "x");
    const char* modes[] = {"rb", "rt", "r+b", "a+"};
    for (const char* mode : modes) {
        FILE* f = pc::dos::fsopen("C:\\A.DAT", mode, pc::dos::sh_denyno);
        ASSERT_NE(f, nullptr) << "case=" << mode;
        int fd = pc::dos::handle(f);
        ASSERT_GE(fd, 0) << "case=" << mode;
        // With FD_CLOEXEC set, a program started by exec does not inherit the descriptor and
        // cannot keep the file open. The text modes are in the list as well, so they too must have
        // a real descriptor.
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "case=" << mode;
        std::fclose(f);
    }
    FILE* f = pc::dos::fsopen_or_create("C:\\B.DAT", pc::dos::sh_denyno);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(fcntl(pc::dos::handle(f), F_GETFD) & FD_CLOEXEC);
    std::fclose(f);
}

// A whole read on an unbuffered binary stream: whole items only, the stream
// past them, what another opener wrote meanwhile seen; a text stream reads as
// fread does.
TEST_F(DosStreams, ReadWholeIsFreadInOneRead) {
    dir.write("REC.DAT", "AAAABBBBCC");
    FILE* f = pc::dos::fsopen("C:\\REC.DAT", "r+b", pc::dos::sh_denyno);
    ASSERT_NE(f, nullptr);
    // Without a buffer a repeated read has to go to the file; a buffered stream could hand back
    // the old record and miss the other writer's bytes.
    std::setvbuf(f, nullptr, _IONBF, 0);
    char buf[16] = {};
    struct Case {
        const char* name;
        long from;
        size_t size, count, items;
        const char* bytes;
        long after;
    } cases[] = {
        {"one record", 4, 4, 1, 1, "BBBB", 8},
        {"two records", 0, 4, 2, 2, "AAAABBBB", 8},
        {"short at the end: whole items only", 8, 4, 1, 0, "CC", 10},
        {"past the end", 12, 4, 1, 0, "", 12},
    };
    // At offset 8 two of the four bytes wanted are left: the count is 0 whole items, yet CC is in
    // the buffer and the position is 10. From 12, past the end, nothing is read and the position
    // stays.
    for (const Case& c : cases) {
        // Zeroing the 16 bytes also terminates the result for EXPECT_STREQ, as no case reads more
        // than 8.
        std::memset(buf, 0, sizeof buf);
        ASSERT_EQ(std::fseek(f, c.from, SEEK_SET), 0) << "case=" << c.name;
        EXPECT_EQ(pc::dos::read_whole(buf, c.size, c.count, f), c.items) << "case=" << c.name;
        EXPECT_STREQ(buf, c.bytes) << "case=" << c.name;
        EXPECT_EQ(std::ftell(f), c.after) << "case=" << c.name;
    }
    // Another node's write between two reads of the same record.
    std::fseek(f, 0, SEEK_SET);
    pc::dos::read_whole(buf, 4, 1, f);
    // A separate descriptor changes the record behind the stream's back, as another program would.
    int other = ::open((dir / "REC.DAT").c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(other, "ZZZZ", 4, 0), 4);
    ::close(other);
    std::fseek(f, 0, SEEK_SET);
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(pc::dos::read_whole(buf, 4, 1, f), 1u);
    EXPECT_STREQ(buf, "ZZZZ");
    std::fclose(f);

    dir.write("T.TXT", "X\r\nY");
    FILE* t = pc::dos::fopen("C:\\T.TXT", "rt");
    ASSERT_NE(t, nullptr);
    std::memset(buf, 0, sizeof buf);
    // Items are counted after translation: four bytes on disk give three characters.
    EXPECT_EQ(pc::dos::read_whole(buf, 1, 3, t), 3u);
    EXPECT_STREQ(buf, "X\nY");
    std::fclose(t);
}

}  // namespace
