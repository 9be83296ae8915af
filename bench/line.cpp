// The caller line's figures, each against its anchor in the same run:
// door_puts of 1 MB of ANSI art to a pty (UART model) and to a loopback
// telnet socket (FOSSIL) against the same bytes written straight in 4 KB
// writes; the same door_puts to a UTF-8 caller (--charset=utf8) against the
// CP437 path; a caller's key echoed by the door against the bare round trip;
// the door's CPU while the caller sends nothing, against one core.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "door/io/output.h"
#include "door/io/serial.h"
#include "pc/core/machine.h"
#include "pc/core/pc.h"
#include "pc/host/line/charset.h"
#include "pc/host/line/line.h"
#include "pc/host/line/transports.h"
#include "pc/launch/lines.h"
#include "pc/models/devices/serial_hardware.h"
#include "pc/models/fit.h"
#include "summary.h"
#include "support/callers.h"
#include "support/remote_caller.h"

namespace {

using Clock = std::chrono::steady_clock;
double ns_since(Clock::time_point t) {
    return std::chrono::duration<double, std::nano>(Clock::now() - t).count();
}

enum class Via { uart_pty, fossil_telnet };

// A machine on the host clock with one caller line, and the port opened as the kit does.
struct Rig {
    pc::HostClock clock;
    pc::Config config;
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<pc::MachineScope> scope;
    test::PtyCaller pty;
    test::SocketPair sockets{};
    int caller_fd = -1;

    explicit Rig(Via via, pc::Charset charset = pc::Charset::cp437) {
        if (via == Via::fossil_telnet) config.fossil = "fd";
        machine = std::make_unique<pc::Machine>(config, clock);
        pc::fit_models(*machine);
        scope = std::make_unique<pc::MachineScope>(*machine);
        std::string error;
        if (via == Via::uart_pty) {
            auto line = std::make_unique<pc::host::Line>(
                "COM1", pc::host::make_transport(pty.path(), error), true);
            line->set_charset(charset);
            pc::attach_com_line(*machine, 0, std::move(line));
            caller_fd = pty.fd();
        } else {
            sockets = test::loopback_pair();
            auto line = std::make_unique<pc::host::Line>(
                "FOSSIL", pc::host::make_fd_transport(sockets.door), true);
            line->set_charset(charset);
            pc::attach_fossil_line(*machine, std::move(line));
            caller_fd = sockets.caller;
        }
        test::open_remote_session(1, 115200);
    }
    ~Rig() {
        com_close();
        pc::lines(*machine).close();
        if (sockets.caller >= 0) ::close(sockets.caller);
    }
};

// 1 MB of coloured CP437 art in 80-column lines; no CR and no 0xFF, so the
// wire count is known: LF goes out as LF CR (and CR as CR NUL on NVT telnet).
std::string ansi_art() {
    std::string s;
    const char* colours[] = {"\x1b[1;33;44m", "\x1b[0;36m", "\x1b[5;35;40m", "\x1b[0;37m"};
    int n = 0;
    while (s.size() < (1 << 20)) {
        s += colours[n++ % 4];
        for (int i = 0; i < 70; ++i) s += char(0xB0 + (i + n) % 0x30);
        s += '\n';
    }
    return s;
}

size_t wire_size(const std::string& door, bool nvt) {
    size_t lf = size_t(std::count(door.begin(), door.end(), '\n'));
    return door.size() + lf + (nvt ? lf : 0);
}

// Drains fd in a thread until `want` bytes arrived.
struct Drain {
    std::atomic<size_t> got{0};
    std::thread t;
    Drain(int fd, size_t want) {
        t = std::thread([this, fd, want] {
            char buf[65536];
            while (got < want) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 5000) <= 0) return;
                ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) return;
                got += size_t(n);
            }
        });
    }
    ~Drain() { t.join(); }
};

void BM_Throughput(benchmark::State& state) {
    Via via = Via(state.range(0));
    const std::string art = ansi_art();
    double door_ns = 0, anchor_ns = 0;
    for (auto _ : state) {
        {
            Rig rig(via);
            size_t want = wire_size(art, via == Via::fossil_telnet);
            Drain drain(rig.caller_fd, want);
            auto t = Clock::now();
            door_puts(art.c_str());
            while (drain.got < want) rig.machine->idle();
            door_ns += ns_since(t);
        }
        {
            // Anchor: the same bytes straight to the same kind of line in 4 KB writes.
            Rig rig(via);
            int fd = via == Via::uart_pty ? ::open(rig.pty.path().c_str(), O_WRONLY | O_NOCTTY)
                                          : rig.sockets.door;
            Drain drain(rig.caller_fd, art.size());
            auto t = Clock::now();
            test::write_in_pieces(fd, art);
            while (drain.got < art.size()) std::this_thread::yield();
            anchor_ns += ns_since(t);
            if (via == Via::uart_pty) ::close(fd);
        }
    }
    const double n = double(state.iterations());
    state.counters["door_MBps"] = double(art.size()) / (door_ns / n) * 1e3;
    state.counters["anchor_MBps"] = double(art.size()) / (anchor_ns / n) * 1e3;
    state.counters["ratio_to_anchor"] = anchor_ns / door_ns;  // goal >= 0.5
}
BENCHMARK(BM_Throughput)
    ->Arg(int(Via::uart_pty))
    ->Arg(int(Via::fossil_telnet))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// What the art becomes on the wire for a UTF-8 caller.
size_t utf8_wire_size(const std::string& door, bool nvt) {
    std::string lines;
    for (char c : door) {
        lines += c;
        if (c == '\n') lines += '\r';
    }
    pc::host::Utf8Encoder e;
    std::vector<uint8_t> out;
    e.encode(reinterpret_cast<const uint8_t*>(lines.data()), lines.size(), out);
    size_t lf = size_t(std::count(door.begin(), door.end(), '\n'));
    return out.size() + (nvt ? lf : 0);
}

// door_puts of the art to a UTF-8 caller against the CP437 path, same line kind, same run.
void BM_Utf8Throughput(benchmark::State& state) {
    Via via = Via(state.range(0));
    const std::string art = ansi_art();
    bool nvt = via == Via::fossil_telnet;
    double cp437_ns = 0, utf8_ns = 0;
    for (auto _ : state) {
        for (pc::Charset charset : {pc::Charset::cp437, pc::Charset::utf8}) {
            Rig rig(via, charset);
            size_t want =
                charset == pc::Charset::utf8 ? utf8_wire_size(art, nvt) : wire_size(art, nvt);
            Drain drain(rig.caller_fd, want);
            auto t = Clock::now();
            door_puts(art.c_str());
            while (drain.got < want) rig.machine->idle();
            (charset == pc::Charset::utf8 ? utf8_ns : cp437_ns) += ns_since(t);
        }
    }
    const double n = double(state.iterations());
    state.counters["cp437_MBps"] = double(art.size()) / (cp437_ns / n) * 1e3;
    state.counters["utf8_MBps"] = double(art.size()) / (utf8_ns / n) * 1e3;
    state.counters["ratio_to_cp437"] = cp437_ns / utf8_ns;  // goal >= 0.8
}
BENCHMARK(BM_Utf8Throughput)
    ->Arg(int(Via::uart_pty))
    ->Arg(int(Via::fossil_telnet))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_KeyLatency(benchmark::State& state) {
    Via via = Via(state.range(0));
    constexpr int rounds = 300;
    double door_median = 0, bare_median = 0;
    for (auto _ : state) {
        {
            Rig rig(via);
            std::vector<double> rtt;
            std::thread caller([&] {
                char c = 'a';
                for (int i = 0; i < rounds; ++i) {
                    auto t = Clock::now();
                    if (::write(rig.caller_fd, &c, 1) != 1) return;
                    std::string echo;
                    if (!test::read_until(rig.caller_fd, echo, 1, 5000)) return;
                    rtt.push_back(ns_since(t));
                }
            });
            int served = 0;
            for (int i = 0; i < rounds; ++i) {
                int c = com_wait_char(5);
                if (c < 0) break;
                com_putc(c);
                ++served;
            }
            benchmark::DoNotOptimize(served);
            rig.machine->idle();  // the last echo goes out before a wait
            caller.join();
            door_median = rtt.empty() ? 0 : median(rtt) / 1e3;
        }
        {
            // Anchor: the same round trip with a bare echo on the line's other end.
            Rig rig(via);
            int fd = via == Via::uart_pty ? ::open(rig.pty.path().c_str(), O_RDWR | O_NOCTTY)
                                          : rig.sockets.door;
            if (via == Via::fossil_telnet) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            std::thread echo([&] {
                char c;
                for (int i = 0; i < rounds; ++i) {
                    if (::read(fd, &c, 1) != 1 || ::write(fd, &c, 1) != 1) return;
                }
            });
            std::vector<double> rtt;
            char c = 'a';
            for (int i = 0; i < rounds; ++i) {
                auto t = Clock::now();
                if (::write(rig.caller_fd, &c, 1) != 1) break;
                std::string back;
                if (!test::read_until(rig.caller_fd, back, 1, 5000)) break;
                rtt.push_back(ns_since(t));
            }
            echo.join();
            if (via == Via::uart_pty) ::close(fd);
            bare_median = rtt.empty() ? 0 : median(rtt) / 1e3;
        }
    }
    state.counters["door_median_us"] = door_median;
    state.counters["bare_median_us"] = bare_median;
    state.counters["ratio_to_anchor"] = door_median / bare_median;  // goal <= 2
    bench::summary_line(via == Via::uart_pty ? "key echo, UART -> pty (anchor: bare echo)"
                                             : "key echo, FOSSIL -> telnet (anchor: bare echo)",
                        door_median, bare_median, "us", "ratio <= 2");
}
BENCHMARK(BM_KeyLatency)
    ->Arg(int(Via::uart_pty))
    ->Arg(int(Via::fossil_telnet))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

double thread_cpu_ns() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e9 +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e3;
}

void BM_IdleCpu(benchmark::State& state) {
    Via via = Via(state.range(0));
    double cpu_ns = 0, wall_ns = 0;
    for (auto _ : state) {
        Rig rig(via);
        auto t = Clock::now();
        double c0 = thread_cpu_ns();
        com_wait_char(2);  // the caller sends nothing
        cpu_ns += thread_cpu_ns() - c0;
        wall_ns += ns_since(t);
    }
    // Anchor: one core for the same wall time.
    state.counters["cpu_percent_of_core"] = 100.0 * cpu_ns / wall_ns;
    state.counters["ratio_to_goal"] = (100.0 * cpu_ns / wall_ns) / 0.2;  // goal <= 1
    bench::summary_line(via == Via::uart_pty ? "idle CPU, UART (anchor: the goal)"
                                             : "idle CPU, FOSSIL (anchor: the goal)",
                        100.0 * cpu_ns / wall_ns, 0.2, "%core", "value <= 0.2 %");
}
BENCHMARK(BM_IdleCpu)
    ->Arg(int(Via::uart_pty))
    ->Arg(int(Via::fossil_telnet))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A bare loop that sleeps a BIOS tick at a time: what waking 18.2 times a
// second costs on this host at the least, beside the door's idle figures.
void BM_TickSleepCpu(benchmark::State& state) {
    double cpu_ns = 0, wall_ns = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        double c0 = thread_cpu_ns();
        for (int i = 0; i < 36; ++i) ::poll(nullptr, 0, 55);
        cpu_ns += thread_cpu_ns() - c0;
        wall_ns += ns_since(t);
    }
    bench::summary_line("idle CPU, a bare tick-rate sleep (reference)", 100.0 * cpu_ns / wall_ns,
                        0.2, "%core", "(for reference)");
}
BENCHMARK(BM_TickSleepCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
