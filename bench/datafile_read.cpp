// One USERS.DAT record read through the record-file layer (seek, lock, read,
// unlock) against its anchor, one pread(2) of 1024 bytes, on sparse files of
// 10^3 and 10^6 records. Reports each figure as a ratio to the anchor, and
// the 10^6-record read as a ratio to the 10^3-record read; then a record
// another opener holds for 50 ms, read as soon as it is let go.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bbsdata/datafile.h"
#include "bbsdata/records.h"
#include "pc/models/fit.h"
#include "summary.h"
#include "support/test_machine.h"

namespace {

std::optional<test::TempDir> tree;
std::optional<test::TestMachine> machine;

// Reads go to 4096 records spread over the whole file (every record of a
// smaller one), in a scattered order; each is read once before timing, so the
// anchor and the layer find the same pages cached.
constexpr int64_t spread = 4096;

int32_t record_number(int64_t i, int64_t records) {
    int64_t distinct = std::min(records, spread);
    return int32_t((i * 7919) % distinct * (records / distinct) + 1);
}

void warm(const std::string& name, int64_t records) {
    int fd = ::open((*tree / name).c_str(), O_RDONLY | O_CLOEXEC);
    uint8_t buf[1024];
    for (int64_t i = 0; i < spread; ++i)
        benchmark::DoNotOptimize(
            ::pread(fd, buf, sizeof buf, off_t(record_number(i, records) - 1) * 1024));
    ::close(fd);
}

// USERS.DAT with the given number of records, all holes.
std::string users_file(int64_t records) {
    std::string name = "USERS" + std::to_string(records) + ".DAT";
    std::string path = *tree / name;
    if (!std::filesystem::exists(path)) {
        tree->write(name, "");
        std::filesystem::resize_file(path, uint64_t(records) * 1024);
        warm(name, records);
    }
    return name;
}

void BM_pread(benchmark::State& state) {
    int64_t records = state.range(0);
    int fd = ::open((*tree / users_file(records)).c_str(), O_RDONLY | O_CLOEXEC);
    USERSDATA user;
    int64_t i = 0;
    for (auto _ : state) {
        off_t offset = off_t(record_number(i++, records) - 1) * 1024;
        benchmark::DoNotOptimize(::pread(fd, user.bytes, sizeof user.bytes, offset));
    }
    ::close(fd);
}

void datafile_read(benchmark::State& state, int16_t share) {
    int64_t records = state.range(0);
    share_installed = share;
    DATAFILE<USERSDATA> users;
    users.open(("C:\\" + users_file(records)).c_str());
    int64_t i = 0;
    for (auto _ : state) {
        users.read(record_number(i++, records));
        benchmark::DoNotOptimize(users.record.bytes[0]);
    }
    users.close();
}

void BM_datafile_read_share(benchmark::State& state) { datafile_read(state, 1); }
void BM_datafile_read_no_share(benchmark::State& state) { datafile_read(state, 0); }

BENCHMARK(BM_pread)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_datafile_read_share)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_datafile_read_no_share)->Arg(1000)->Arg(1000000);

// A record another opener holds for 50 ms from the moment the read begins,
// read on the host's clock: how long the read takes, against how long the
// holder kept it (medians of five).
struct HeldRead {
    double read_ms = 0, held_ms = 0;
};
HeldRead read_of_held_record() {
    using Clock = std::chrono::steady_clock;
    pc::HostClock clock;
    pc::Config config;
    config.drives['C' - 'A'] = tree->path();
    pc::Machine m(config, clock);
    pc::MachineScope scope(m);
    pc::fit_models(m);
    share_installed = 1;
    const std::string name = users_file(1000);
    DATAFILE<USERSDATA> users;
    users.open(("C:\\" + name).c_str());
    int fd = ::open((*tree / name).c_str(), O_RDWR | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 1024 * 9;
    fl.l_len = 1024;
    ::fcntl(fd, F_OFD_SETLK, &fl);
    Clock::time_point begun = Clock::now(), let_go;
    std::thread holder([&] {
        std::this_thread::sleep_until(begun + std::chrono::milliseconds(50));
        let_go = Clock::now();
        ::close(fd);
    });
    users.read(10);
    Clock::time_point done = Clock::now();
    holder.join();
    users.close();
    share_installed = 0;
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    return HeldRead{ms(done - begun), ms(let_go - begun)};
}

// The console report, then each figure against its anchor.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration) ns[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const {
        auto ratio = [&](const char* a, const char* b) {
            auto x = ns.find(a), y = ns.find(b);
            if (x == ns.end() || y == ns.end() || y->second == 0) return;
            std::printf("%-44s / %-22s = %6.2f\n", a, b, x->second / y->second);
        };
        ratio("BM_datafile_read_share/1000", "BM_pread/1000");
        ratio("BM_datafile_read_share/1000000", "BM_pread/1000000");
        ratio("BM_datafile_read_no_share/1000", "BM_pread/1000");
        ratio("BM_datafile_read_no_share/1000000", "BM_pread/1000000");
        ratio("BM_datafile_read_share/1000000", "BM_datafile_read_share/1000");
        ratio("BM_pread/1000000", "BM_pread/1000");
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tree.emplace();
    pc::Config config;
    config.drives['C' - 'A'] = tree->path();
    machine.emplace(config);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    std::vector<double> read_ms, held_ms;
    for (int i = 0; i < 5; ++i) {
        HeldRead r = read_of_held_record();
        read_ms.push_back(r.read_ms);
        held_ms.push_back(r.held_ms);
    }
    std::sort(read_ms.begin(), read_ms.end());
    std::sort(held_ms.begin(), held_ms.end());
    bench::summary_line("record held 50 ms by another opener, read (anchor: hold)", read_ms[2],
                        held_ms[2], "ms", "value <= 60 ms");
    machine.reset();
    tree.reset();
    return 0;
}
