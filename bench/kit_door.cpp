// The door kit as a library: the kit's example door, linked against the
// static library (and, for reference, the shared one), from its start to
// the first byte its caller receives, against the lock door's start to its
// first byte, each the median of 15 runs; and the libraries' sizes, stripped
// as a package strips them, against the lock door's program.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/door_process.h"
#include "summary.h"
#include "support/callers.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// From the start of the process to the first byte on its caller's socket
// (a loopback telnet socket handed over as fd:N); then the caller hangs up
// and the door ends. A locked caller for the lock door (the call began
// now), one at the more prompt for the example door.
double first_byte_ms(const std::string& program) {
    e2e::BbsTree tree;
    tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
    tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
    tree.call_begins_now();
    tree.add_example_bulletin();
    test::SocketPair pair = test::loopback_pair();
    e2e::DoorOptions o;
    o.program = program;
    o.machine = {"--console=none", "--fossil=fd:" + std::to_string(pair.door)};
    o.keep_fds = {pair.door};
    auto start = Clock::now();
    e2e::DoorProcess door(tree, o);
    ::close(pair.door);
    double ms = -1;
    pollfd p{pair.caller, POLLIN, 0};
    char byte = 0;
    if (::poll(&p, 1, 10000) == 1 && ::read(pair.caller, &byte, 1) == 1)
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::close(pair.caller);
    door.wait();
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The size of a copy of the file stripped as a Debian package strips it:
// only the debug sections of a static library, everything unneeded of a
// shared library or program.
double stripped_kb(const std::string& file, bool archive) {
    test::TempDir dir;
    const std::string copy = dir / "stripped";
    std::filesystem::copy_file(file, copy);
    std::vector<std::string> args = {MIRWAY_STRIP, archive ? "--strip-debug" : "--strip-unneeded",
                                     copy};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int st = 0;
    waitpid(pid, &st, 0);
    struct stat s {};
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0 || ::stat(copy.c_str(), &s) != 0) return -1;
    return double(s.st_size) / 1024.0;
}

}  // namespace

int main() {
    constexpr int runs = 15;
    std::vector<double> lock, kit_static, kit_shared;
    // Interleaved, so that the machine's load falls on all three alike.
    for (int i = 0; i < runs; ++i) {
        lock.push_back(first_byte_ms(MIRWAY_BINARY));
        kit_static.push_back(first_byte_ms(BULLETIN_DOOR_BINARY));
        kit_shared.push_back(first_byte_ms(BULLETIN_DOOR_SHARED_BINARY));
    }
    for (const auto* v : {&lock, &kit_static, &kit_shared})
        if (*std::min_element(v->begin(), v->end()) < 0) {
            std::fprintf(stderr, "a door sent nothing\n");
            return 1;
        }
    const double lock_ms = median(lock), static_ms = median(kit_static),
                 shared_ms = median(kit_shared);
    std::printf(
        "start to first byte, median of %d: lock door %.2f ms, example door %.2f ms "
        "(static kit), %.2f ms (shared kit)\n",
        runs, lock_ms, static_ms, shared_ms);
    const double a_kb = stripped_kb(MIRWAYKIT_STATIC, true);
    const double so_kb = stripped_kb(MIRWAYKIT_SHARED, false);
    const double lock_kb = stripped_kb(MIRWAY_BINARY, false);
    std::printf("stripped: libmirwaykit.a %.0f KB, libmirwaykit.so %.0f KB, mirway22 %.0f KB\n",
                a_kb, so_kb, lock_kb);

    bench::summary_line("example door start to 1st byte (anchor: lock)", static_ms, lock_ms, "ms",
                        "ratio <= 1.1");
    bench::summary_line("same, shared kit (anchor: lock door)", shared_ms, lock_ms, "ms",
                        "reference");
    bench::summary_line("libmirwaykit.a stripped (anchor: mirway22)", a_kb, lock_kb, "KB",
                        "reference");
    bench::summary_line("libmirwaykit.so stripped (anchor: mirway22)", so_kb, lock_kb, "KB",
                        "reference");
    return 0;
}
