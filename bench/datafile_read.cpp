// One USERS.DAT record read through the record-file layer (seek, lock, read,
// unlock) against its anchor, one pread(2) of 1024 bytes, on sparse files of
// 10^3 and 10^6 records. Reports each figure as a ratio to the anchor, and
// the 10^6-record read as a ratio to the 10^3-record read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "bbsdata/datafile.h"
#include "bbsdata/records.h"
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
    machine.reset();
    tree.reset();
    return 0;
}
