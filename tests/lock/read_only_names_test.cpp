// A names.dat the door may read but not append to still exempts its callers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "example_bbs.h"
#include "lock/lock.h"

namespace {

TEST(ReadOnlyNames, StillExempt) {
    test::ExampleBbs bbs;
    bbs.set_line("TRIBBS/DOOR.SYS", 10, "Sysop");
    ASSERT_EQ(::chmod("names.dat", 0444), 0);
    // Root may append to anything, so the check runs as an unprivileged user.
    namespace fs = std::filesystem;
    for (const auto& e : fs::recursive_directory_iterator(bbs.here.dir.path()))
        if (e.is_directory()) fs::permissions(e.path(), fs::perms(0755));
    fs::permissions(bbs.here.dir.path(), fs::perms(0755));
    test::TestMachine tm(bbs.config());
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        int exempt = 2;
        tm.run([&] {
            lock::read_lock_dir();
            exempt = lock::is_exempt_caller();
        });
        _exit(exempt);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(bbs.read("MIRWAY/names.dat"), "Sysop\r\nVisiting Friend\r\n");
}

}  // namespace
