#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "pc/models/dos/files.h"
#include "support/test_machine.h"

namespace {

class DosLocks : public ::testing::Test {
protected:
    test::TempDir dir;
    pc::Config config(bool share = true) {
        pc::Config c;
        c.drives['C' - 'A'] = dir.path();
        c.share = share;
        return c;
    }
    FILE* open_record_file() {
        dir.write("USERS.DAT", std::string(4096, '\0'));
        return pc::dos::fsopen("C:\\USERS.DAT", "r+b", pc::dos::sh_denyno);
    }
};

TEST_F(DosLocks, OverlapWithAnotherHandleIsRefused) {
    test::TestMachine tm{config()};
    FILE* a = open_record_file();
    FILE* b = pc::dos::fsopen("C:\\USERS.DAT", "r+b", pc::dos::sh_denyno);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(pc::dos::lock(a, 1024, 1024), 0);
    struct Case {
        const char* name;
        int32_t offset, length;
        bool granted;
    } cases[] = {
        {"same range", 1024, 1024, false}, {"first byte", 1024, 1, false},
        {"last byte", 2047, 1, false},     {"overlapping start", 0, 1025, false},
        {"record before", 0, 1024, true},  {"record after", 2048, 1024, true},
    };
    for (const auto& c : cases) {
        errno = 0;
        int r = pc::dos::lock(b, c.offset, c.length);
        EXPECT_EQ(r == 0, c.granted) << "case=" << c.name;
        if (r == 0)
            pc::dos::unlock(b, c.offset, c.length);
        else
            EXPECT_EQ(errno, EACCES) << "case=" << c.name;
    }
    ASSERT_EQ(pc::dos::unlock(a, 1024, 1024), 0);
    EXPECT_EQ(pc::dos::lock(b, 1024, 1024), 0);
    std::fclose(a);
    std::fclose(b);
}

TEST_F(DosLocks, LockHeldByAnotherProcessIsSeen) {
    test::TestMachine tm{config()};
    FILE* f = open_record_file();
    ASSERT_NE(f, nullptr);
    int to_child[2], to_parent[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open((dir / "USERS.DAT").c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 1024;
        char c = fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'L' : 'E';
        (void)!write(to_parent[1], &c, 1);
        (void)!read(to_child[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(to_parent[0], &c, 1), 1);
    ASSERT_EQ(c, 'L');
    EXPECT_EQ(pc::dos::lock(f, 512, 42), -1);
    EXPECT_EQ(errno, EACCES);
    (void)!write(to_child[1], "x", 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(pc::dos::lock(f, 512, 42), 0);
    std::fclose(f);
    for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
}

TEST_F(DosLocks, WithoutShareThereAreNoLocks) {
    test::TestMachine tm{config(false)};
    FILE* f = open_record_file();
    ASSERT_NE(f, nullptr);
    errno = 0;
    EXPECT_EQ(pc::dos::lock(f, 0, 1024), -1);
    EXPECT_NE(errno, EACCES);
    std::fclose(f);
}

TEST_F(DosLocks, TextStreamsHaveHandles) {
    test::TestMachine tm{config()};
    dir.write("A.TXT", "x");
    FILE* a = pc::dos::fopen("C:\\A.TXT", "r+t");
    FILE* b = pc::dos::fopen("C:\\A.TXT", "r+b");
    ASSERT_EQ(pc::dos::lock(a, 0, 1), 0);
    EXPECT_EQ(pc::dos::lock(b, 0, 1), -1);
    std::fclose(a);
    EXPECT_EQ(pc::dos::lock(b, 0, 1), 0);
    std::fclose(b);
}

}  // namespace
