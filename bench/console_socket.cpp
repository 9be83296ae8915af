// The console socket's figures, each against an anchor measured in the same
// run: a key from an attached client until door_get_key has it, against a
// bare Unix-socket round trip; the door's CPU while it waits with a client
// attached and with none, against a busy poll (and the bytes sent meanwhile);
// the door's CPU for a full-page redraw to the client, against one send(2)
// of the same bytes.
#include "pc/host/console/console_socket.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "door/io/multitasker.h"
#include "door/io/screen.h"
#include "door/session/door.h"
#include "pc/core/machine.h"
#include "pc/core/pc.h"
#include "pc/host/console/console_frames.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/fit.h"
#include "summary.h"
#include "support/test_machine.h"

namespace {

namespace wire = pc::console_wire;

std::map<std::string, double> figures;

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A machine on the host's real clock with its console on a socket.
struct SocketMachine {
    test::TempDir dir;
    pc::HostClock clock;
    pc::Machine machine;
    pc::MachineScope scope{machine};
    static pc::Config config(const std::string& path) {
        pc::Config c;
        c.console = pc::ConsoleMode::socket;
        c.console_socket = path;
        return c;
    }
    SocketMachine() : machine(config(dir / "node.sock"), clock) {
        pc::fit_models(machine);
        std::string error;
        if (!pc::start_socket_console(machine, error)) std::fprintf(stderr, "%s\n", error.c_str());
        screen_init();
        kit::find_multitasker();
        pc::DosTime now = pc::dos_time();
        DoorSession.logon_hour = int16_t(now.hour);
        DoorSession.logon_minute = int16_t(now.minute);
        DoorSession.logon_second = int16_t(now.second);
    }
    ~SocketMachine() { pc::stop_socket_console(machine, 0); }
};

// An attached client that only reads (counting what comes) until stopped.
struct Client {
    int fd = -1;
    std::atomic<size_t> bytes{0};
    std::atomic<bool> stop{false};
    std::thread reader;
    explicit Client(const std::string& path) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            std::perror("connect");
        std::string hello;
        wire::put_hello(hello, wire::HelloKind::attach);
        benchmark::DoNotOptimize(send(fd, hello.data(), hello.size(), MSG_NOSIGNAL));
        reader = std::thread([this] {
            char buf[65536];
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) return;
                bytes += size_t(n);
            }
        });
    }
    ~Client() {
        stop = true;
        reader.join();
        close(fd);
    }
    void send_key(uint16_t key) const {
        std::string f;
        wire::put_key(f, key);
        benchmark::DoNotOptimize(send(fd, f.data(), f.size(), MSG_NOSIGNAL));
    }
};

// The door serves until the client has its first page.
void settle(SocketMachine& sm, Client& c) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (c.bytes < 4000 && std::chrono::steady_clock::now() < end) sm.machine.idle();
}

constexpr int round_trips = 2000;

// A key sent by the attached client until door_get_key returns it, the door
// then answering with one byte on a pipe.
void BM_client_key_to_door_get_key(benchmark::State& state) {
    SocketMachine sm;
    Client client(sm.dir / "node.sock");
    settle(sm, client);
    int ack[2];
    if (pipe(ack) != 0) return;
    std::vector<double> us;
    for (auto _ : state) {
        std::thread door([&] {
            pc::MachineScope scope(sm.machine);
            for (;;) {
                int k = door_get_key();
                if (k == 'q') return;
                char a = 'k';
                benchmark::DoNotOptimize(write(ack[1], &a, 1));
            }
        });
        for (int i = 0; i < round_trips; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            client.send_key(0x1E61);  // 'a'
            pollfd p{ack[0], POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) break;
            char a = 0;
            benchmark::DoNotOptimize(read(ack[0], &a, 1));
            us.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                    .count());
        }
        client.send_key(0x1071);  // 'q'
        door.join();
    }
    close(ack[0]);
    close(ack[1]);
    figures["key_us"] = median(us);
    state.counters["median_us"] = median(us);
}

// The anchor: one byte over a bare Unix socket pair and one byte back.
void BM_unix_socket_round_trip(benchmark::State& state) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
    std::vector<double> us;
    for (auto _ : state) {
        std::thread echo([&] {
            char c = 0;
            for (int i = 0; i < round_trips; ++i) {
                pollfd p{sv[1], POLLIN, 0};
                poll(&p, 1, 1000);
                if (read(sv[1], &c, 1) != 1) return;
                benchmark::DoNotOptimize(write(sv[1], &c, 1));
            }
        });
        for (int i = 0; i < round_trips; ++i) {
            char c = 'a';
            auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(write(sv[0], &c, 1));
            pollfd p{sv[0], POLLIN, 0};
            poll(&p, 1, 1000);
            benchmark::DoNotOptimize(read(sv[0], &c, 1));
            us.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                    .count());
        }
        echo.join();
    }
    close(sv[0]);
    close(sv[1]);
    figures["unix_us"] = median(us);
    state.counters["median_us"] = median(us);
}

BENCHMARK(BM_client_key_to_door_get_key)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_unix_socket_round_trip)->Iterations(1)->Unit(benchmark::kMillisecond);

// The door's key wait with nothing typed, for a while of real time, with a
// client attached (arg 1) or none (arg 0).
void BM_idle_wait(benchmark::State& state) {
    SocketMachine sm;
    std::unique_ptr<Client> client;
    if (state.range(0)) {
        client = std::make_unique<Client>(sm.dir / "node.sock");
        settle(sm, *client);
    }
    const double seconds = 5;
    size_t before = client ? client->bytes.load() : 0;
    for (auto _ : state) {
        double cpu0 = thread_cpu_seconds();
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (key_pressed()) key_read();
            kit::release_time_slice();
        }
        double used = (thread_cpu_seconds() - cpu0) / seconds;
        state.counters["cpu_percent"] = used * 100;
        figures[state.range(0) ? "idle_attached_cpu" : "idle_detached_cpu"] = used;
    }
    if (client) figures["idle_bytes"] = double(client->bytes - before);
}

// The anchor: a loop that polls without ever waiting.
void BM_busy_poll(benchmark::State& state) {
    for (auto _ : state) {
        double cpu0 = thread_cpu_seconds();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        pollfd p{0, 0, 0};
        while (std::chrono::steady_clock::now() < end) benchmark::DoNotOptimize(poll(&p, 0, 0));
        figures["busy_cpu"] = thread_cpu_seconds() - cpu0;
    }
}

BENCHMARK(BM_idle_wait)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_busy_poll)->Iterations(1)->Unit(benchmark::kSecond);

// Every cell changed, then the door's send of the page to the client; only
// the send is timed (the door's CPU).
void BM_full_page_redraw(benchmark::State& state) {
    SocketMachine sm;
    Client client(sm.dir / "node.sock");
    settle(sm, client);
    double cpu = 0;
    int64_t pages = 0;
    uint8_t n = 0;
    for (auto _ : state) {
        screen_fill(1, 1, 25, 80, 'A' + n % 26, (n & 0x7F) | 1);
        ++n;
        double cpu0 = thread_cpu_seconds();
        sm.machine.flush_host();
        cpu += thread_cpu_seconds() - cpu0;
        ++pages;
        // The client takes it before the next, as one that keeps up does.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (client.bytes < size_t(pages) * 4000 && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
    }
    figures["redraw_us"] = cpu / double(pages) * 1e6;
    state.counters["door_cpu_us"] = figures["redraw_us"];
}

// The anchor: one send(2) of a page's bytes on a Unix socket pair.
void BM_send_page_bytes(benchmark::State& state) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
    std::string bytes(4013, 'x');
    char sink[8192];
    double cpu = 0;
    int64_t sends = 0;
    for (auto _ : state) {
        double cpu0 = thread_cpu_seconds();
        benchmark::DoNotOptimize(send(sv[0], bytes.data(), bytes.size(), 0));
        cpu += thread_cpu_seconds() - cpu0;
        ++sends;
        benchmark::DoNotOptimize(recv(sv[1], sink, sizeof sink, 0));
    }
    close(sv[0]);
    close(sv[1]);
    figures["send_us"] = cpu / double(sends) * 1e6;
    state.counters["cpu_us"] = figures["send_us"];
}

BENCHMARK(BM_full_page_redraw)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_send_page_bytes)->Iterations(200)->Unit(benchmark::kMicrosecond);

void print_ratios() {
    auto fig = [](const char* name) {
        auto f = figures.find(name);
        return f == figures.end() ? 0.0 : f->second;
    };
    if (fig("unix_us") > 0)
        std::printf(
            "client key to door_get_key / bare Unix-socket round trip = %.2f (median %.1f us / "
            "%.1f us)\n",
            fig("key_us") / fig("unix_us"), fig("key_us"), fig("unix_us"));
    if (fig("busy_cpu") > 0) {
        std::printf(
            "idle wait CPU, attached / busy poll = %.5f (%.3f %% of a core; %.0f bytes sent while "
            "idle)\n",
            fig("idle_attached_cpu") / fig("busy_cpu"), fig("idle_attached_cpu") * 100,
            fig("idle_bytes"));
        std::printf("idle wait CPU, detached / busy poll = %.5f (%.3f %% of a core)\n",
                    fig("idle_detached_cpu") / fig("busy_cpu"), fig("idle_detached_cpu") * 100);
    }
    if (fig("send_us") > 0)
        std::printf("full-page redraw door CPU / send(2) of a page = %.2f (%.1f us / %.1f us)\n",
                    fig("redraw_us") / fig("send_us"), fig("redraw_us"), fig("send_us"));
    bench::summary_line("client key to door_get_key (anchor: Unix-socket round trip)",
                        fig("key_us"), fig("unix_us"), "us", "(for reference)");
    bench::summary_line("full-page redraw, door CPU (anchor: send(2) of a page)", fig("redraw_us"),
                        fig("send_us"), "us", "(for reference)");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    print_ratios();
    return 0;
}
