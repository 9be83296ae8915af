// The lock door's figures: the wall time of a pass run on the example BBS
// against its floor (the one-second pause at exit plus the start of a trivial
// process), and a names.dat of 100,000 names scanned through a DOS text
// stream against a plain read of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lock/lock.h"
#include "pc/models/dos/files.h"
#include "summary.h"
#include "support/test_machine.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Runs a program to its end with output discarded; its wall time in ms.
double run_ms(std::vector<std::string> args, const std::string& cwd) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto t = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) return -1;
    int st = 0;
    waitpid(pid, &st, 0);
    double ms = ms_since(t);
    posix_spawn_file_actions_destroy(&fa);
    return ms;
}

constexpr double pause_ms = 1000.0;

void BM_PassRun(benchmark::State& state) {
    test::TempDir tree;
    std::filesystem::copy(std::string(MIRWAY_SOURCE_DIR) + "/examples/bbs", tree.path(),
                          std::filesystem::copy_options::recursive);
    // An exempt caller passes whatever the clock says.
    std::string door_sys = tree.read("TRIBBS/DOOR.SYS");
    size_t at = door_sys.find("Jo Newcomer");
    door_sys.replace(at, 11, "Sysop");
    tree.write("TRIBBS/DOOR.SYS", door_sys);
    double start_ms = 0, pass_ms = 0;
    for (auto _ : state) {
        start_ms += run_ms({"/bin/true"}, "");
        pass_ms += run_ms({MIRWAY_BINARY, "--console=none", "--drive=C:" + tree.path(), "DOOR.CFG"},
                          tree / "MIRWAY");
    }
    const double n = double(state.iterations());
    start_ms /= n;
    pass_ms /= n;
    state.counters["pass_ms"] = pass_ms;
    state.counters["process_start_ms"] = start_ms;
    // Goal: at most 1 when the run costs no more than pause + 3 process starts.
    state.counters["ratio_to_goal"] = pass_ms / (pause_ms + 3 * start_ms);
    state.counters["ratio_to_floor"] = pass_ms / (pause_ms + start_ms);
}
BENCHMARK(BM_PassRun)->Iterations(5)->Unit(benchmark::kMillisecond);

double names_pass_ms = 0, two_names_pass_ms = 0;

// The whole pass run of the built program with the exempt caller last on a
// names.dat of state.range(0) names, so that every line is read.
void BM_PassRunNames(benchmark::State& state) {
    test::TempDir tree;
    std::filesystem::copy(std::string(MIRWAY_SOURCE_DIR) + "/examples/bbs", tree.path(),
                          std::filesystem::copy_options::recursive);
    std::string door_sys = tree.read("TRIBBS/DOOR.SYS");
    door_sys.replace(door_sys.find("Jo Newcomer"), 11, "Sysop");
    tree.write("TRIBBS/DOOR.SYS", door_sys);
    std::string names;
    for (int64_t i = 1; i < state.range(0); ++i)
        names += "Caller Number " + std::to_string(i) + "\r\n";
    tree.write("MIRWAY/names.dat", names + "Sysop\r\n");
    double ms = 0;
    for (auto _ : state)
        ms += run_ms({MIRWAY_BINARY, "--console=none", "--drive=C:" + tree.path(), "DOOR.CFG"},
                     tree / "MIRWAY");
    ms /= double(state.iterations());
    state.counters["pass_ms"] = ms;
    (state.range(0) > 2 ? names_pass_ms : two_names_pass_ms) = ms;
}
BENCHMARK(BM_PassRunNames)->Arg(2)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_NamesScan(benchmark::State& state) {
    test::TempDir dir;
    std::string names;
    for (int i = 0; i < 100000; ++i) names += "Caller Number " + std::to_string(i) + "\r\n";
    const std::string path = dir.write("names.dat", names);
    test::TestMachine tm;
    double scan_ms = 0, anchor_ms = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        FILE* f = pc::dos::fopen(path.c_str(), "rt");
        bool found = lock::names_list_has(f, "Not Listed\n");
        std::fclose(f);
        scan_ms += ms_since(t);
        benchmark::DoNotOptimize(found);
        // Anchor: the same bytes read with the host's plain stream.
        t = Clock::now();
        FILE* g = std::fopen(path.c_str(), "rb");
        char buf[1 << 16];
        size_t lines = 0;
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, g)) > 0;)
            for (size_t i = 0; i < n; ++i) lines += buf[i] == '\n';
        std::fclose(g);
        anchor_ms += ms_since(t);
        benchmark::DoNotOptimize(lines);
    }
    const double n = double(state.iterations());
    state.counters["scan_ms"] = scan_ms / n;  // goal: at most 50
    state.counters["ratio_to_plain_read"] = scan_ms / anchor_ms;
}
BENCHMARK(BM_NamesScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (two_names_pass_ms > 0)
        bench::summary_line("pass run, names.dat of 10^6 names (anchor: 2 names)", names_pass_ms,
                            two_names_pass_ms, "ms", "value - anchor <= +50 ms");
    return 0;
}
