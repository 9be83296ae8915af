/*
 * Tests DOS record locks on streams opened through pc::dos in a temporary directory that stands
 * for drive C:. The fixture supplies the configuration, and a test builds its own TestMachine from
 * it, because SHARE and the lock wait are settings the machine starts with. Conflicts come from a
 * second handle, a forked process or a LockHolder. A lock conflict shows as a nonzero result with
 * errno EACCES, so the tests clear errno where an old value could mislead.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "pc/models/dos/files.h"
#include "support/lock_holder.h"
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
    // Rewrites the file as 4096 zero bytes, room for four 1024-byte records, and is called once
    // the test has its machine. sh_denyno leaves the file open to a second handle.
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
    // Handle a now holds bytes 1024 to 2047, and the cases try b on both edges. Length 1025 from
    // offset 0 reaches byte 1024 and is refused; length 1024 stops at 1023 and is granted.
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
        // A granted range is given back at once, so the next case again meets a's lock alone.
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
    // Two pipes fix the order: the child reports its lock before the parent tries one, and holds
    // it until the parent writes back.
    int to_child[2], to_parent[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child needs its own open: an F_OFD_SETLK lock belongs to the open file description,
        // and the inherited f shares the parent's, so a lock through it would not conflict.
        int fd = open((dir / "USERS.DAT").c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 1024;
        char c = fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'L' : 'E';
        (void)!write(to_parent[1], &c, 1);
        (void)!read(to_child[0], &c, 1);
        // _exit skips the exit handlers and stdio buffers copied from the parent; the closing
        // descriptor drops the lock.
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(to_parent[0], &c, 1), 1);
    ASSERT_EQ(c, 'L');
    // Bytes 512 to 553 lie inside the child's 0 to 1023.
    EXPECT_EQ(pc::dos::lock(f, 512, 42), -1);
    EXPECT_EQ(errno, EACCES);
    (void)!write(to_child[1], "x", 1);
    int status = 0;
    // Without this wait the retry could run before the child is gone and its lock released.
    waitpid(pid, &status, 0);
    EXPECT_EQ(pc::dos::lock(f, 512, 42), 0);
    std::fclose(f);
    for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
}

// INT 21h 5Ch on a range another node holds waits for it on the machine's
// clock: granted when it is let go, a lock violation once the wait is up.
TEST_F(DosLocks, AHeldRangeIsWaitedForUpToTheLockWait) {
    struct Case {
        const char* name;
        int lock_wait_ms;
        int64_t let_go_ms;  // -1: held on
        bool granted;
        int64_t done_ms;
    } cases[] = {
        {"let go at 250 ms", 1000, 250, true, 250},
        {"held on", 1000, -1, false, 1000},
        {"no lock wait: refused at once", 0, 250, false, 0},
    };
    for (const auto& c : cases) {
        pc::Config cfg = config();
        cfg.lock_wait_ms = c.lock_wait_ms;
        test::TestMachine tm{cfg};
        FILE* f = open_record_file();
        ASSERT_NE(f, nullptr);
        test::LockHolder holder(dir / "USERS.DAT", 1024, 1024);
        auto elapsed_ms = [&tm] { return tm.machine.elapsed_ns() / 1'000'000; };
        // lock() does not return while it waits, so the release has to come from this hook.
        // holds() keeps it from letting go twice.
        tm.machine.at_every_entry([&] {
            if (c.let_go_ms >= 0 && elapsed_ms() >= c.let_go_ms && holder.holds())
                holder.write_and_let_go();
        });
        errno = 0;
        int r = pc::dos::lock(f, 1024, 1024);
        EXPECT_EQ(r == 0, c.granted) << "case=" << c.name;
        if (!c.granted) {
            EXPECT_EQ(errno, EACCES) << "case=" << c.name;
        }
        // The time is the machine's, not the host's, so it can be compared exactly: a release at
        // 250 ms ends the wait at 250.
        EXPECT_EQ(elapsed_ms(), c.done_ms) << "case=" << c.name;
        std::fclose(f);
    }
}

TEST_F(DosLocks, WithoutShareThereAreNoLocks) {
    test::TestMachine tm{config(false)};
    FILE* f = open_record_file();
    ASSERT_NE(f, nullptr);
    errno = 0;
    EXPECT_EQ(pc::dos::lock(f, 0, 1024), -1);
    // The call fails, but not with the code for a range held by someone else.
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
    // Closing a was enough to free its range, with no unlock call.
    EXPECT_EQ(pc::dos::lock(b, 0, 1), 0);
    std::fclose(b);
}

}  // namespace
