// The door's output as a caller gets it from the built program: a 1 MB
// LOCK.ANS of ANSI art shown to a locked caller, UART -> pty and FOSSIL ->
// loopback telnet, each against its anchor in the same run; the door's CPU
// per MB; 64 doors showing it at once against one alone; and the system
// calls of a door whose caller is silent, counted by strace.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "door/io/ansi.h"
#include "door/io/screen.h"
#include "e2e/door_process.h"
#include "summary.h"
#include "support/callers.h"
#include "support/test_machine.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

const std::string art_start = "\x1b[0mART-BEGINS";
const std::string art_end = "ART-ENDS\x1b[0m";

// 1 MB of coloured CP437 art in 80-column CR LF lines, marked at both ends.
std::string ansi_art(size_t size) {
    const char* colours[] = {"\x1b[1;33;44m", "\x1b[0;36m", "\x1b[5;35;40m", "\x1b[0;37m"};
    std::string s = art_start + "\r\n";
    for (int n = 0; s.size() < size;) {
        s += colours[n++ % 4];
        for (int i = 0; i < 70; ++i) s += char(0xB0 + (i + n) % 0x30);
        s += "\r\n";
    }
    return s + art_end;
}

enum class Via { uart_pty, fossil_telnet };

// One locked caller of the built program, its LOCK.ANS the art.
struct Door {
    e2e::BbsTree tree;
    std::unique_ptr<test::PtyCaller> pty;
    test::SocketPair pair{};
    std::unique_ptr<e2e::DoorProcess> process;
    int caller_fd = -1;
    Clock::time_point started, first_byte, last_byte;
    std::string tail;  // the last bytes seen, for the markers
    bool began = false, done = false, answered = false;

    e2e::DoorOptions o;
    bool answer_prompt = true;  // false: a silent caller, done at the more prompt

    // `console`: nothing (--console=none), or a socket console's file name in the tree.
    Door(Via via, const std::string& art, const std::string& console = "") {
        tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
        tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
        tree.call_begins_now();
        tree.write("MIRWAY/LOCK.ANS", art);
        o.timeout_ms = 120000;
        o.machine = {console.empty() ? "--console=none" : "--console=socket:" + tree.dir / console};
        if (via == Via::uart_pty) {
            pty = std::make_unique<test::PtyCaller>();
            o.machine.push_back("--com1=" + pty->path());
            caller_fd = pty->fd();
        } else {
            pair = test::loopback_pair();
            o.machine.push_back("--fossil=fd:" + std::to_string(pair.door));
            o.keep_fds = {pair.door};
            caller_fd = pair.caller;
        }
    }
    void start() {
        started = Clock::now();
        process = std::make_unique<e2e::DoorProcess>(tree, o);
        if (pair.door >= 0) ::close(pair.door);
    }
    ~Door() {
        if (pair.caller >= 0) ::close(pair.caller);
    }
    // Takes what came: answers the more prompt with N(onstop) and notes the art's ends.
    void take(const char* buf, size_t n) {
        tail.append(buf, n);
        if (!began && tail.find("ART-BEGINS") != std::string::npos) {
            began = true;
            first_byte = Clock::now();
        }
        if (!answered && tail.find("onstop") != std::string::npos) {
            answered = true;
            if (!answer_prompt || ::write(caller_fd, "N", 1) != 1) done = true;
        }
        if (began && tail.find("ART-ENDS") != std::string::npos) {
            done = true;
            last_byte = Clock::now();
        }
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
    }
    // Ends the run: a key for the final wait, then the door's own end.
    void finish() {
        if (::write(caller_fd, "\r", 1) != 1) return;
        process->wait();
    }
};

// Drains one door's caller side until it has seen the whole art (or the prompt).
bool drain_one(Door& d, int timeout_ms) {
    char buf[65536];
    while (!d.done) {
        pollfd p{d.caller_fd, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        ssize_t n = ::read(d.caller_fd, buf, sizeof buf);
        if (n <= 0) return false;
        d.take(buf, size_t(n));
    }
    return true;
}

// Starts every door and drains each caller in a thread of its own, as each
// caller is a machine of its own.
// With `to_the_end`, each caller then answers the final wait and waits for its door's end.
bool drain(std::vector<std::unique_ptr<Door>>& doors, int timeout_ms = 120000,
           bool to_the_end = false) {
    std::vector<std::thread> callers;
    std::vector<char> ok(doors.size(), 0);
    for (size_t i = 0; i < doors.size(); ++i)
        callers.emplace_back([&, i] {
            ok[i] = drain_one(*doors[i], timeout_ms);
            if (to_the_end) doors[i]->finish();
        });
    for (auto& d : doors) d->start();
    for (auto& t : callers) t.join();
    return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

double children_cpu_ms() {
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

struct Shown {
    double art_ms = 0;  // first to last byte of the art at the caller
    double cpu_ms = 0;  // the door's whole run
};

// One door showing `art` to its caller.
Shown show(Via via, const std::string& art) {
    double cpu0 = children_cpu_ms();
    std::vector<std::unique_ptr<Door>> doors;
    doors.push_back(std::make_unique<Door>(via, art));
    Shown s;
    if (drain(doors))
        s.art_ms =
            std::chrono::duration<double, std::milli>(doors[0]->last_byte - doors[0]->first_byte)
                .count();
    doors[0]->finish();
    s.cpu_ms = children_cpu_ms() - cpu0;
    return s;
}

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Written {
    double ms = 0;      // until the reader had it all
    double cpu_ms = 0;  // the writer's CPU
};

// The same bytes written straight to a pty in 4 KB writes.
Written pty_anchor(const std::string& art) {
    test::PtyCaller pty;
    int fd = ::open(pty.path().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    Written w;
    std::thread writer([&] {
        double cpu0 = thread_cpu_ms();
        test::write_in_pieces(fd, art);
        w.cpu_ms = thread_cpu_ms() - cpu0;
    });
    std::string got;
    auto t = Clock::now();
    test::read_until(pty.fd(), got, art.size(), 5000);
    w.ms = ms_since(t);
    writer.join();
    ::close(fd);
    return w;
}

// n bare pty writers at once, each the art in 4 KB writes to a pty of its
// own with a reader of its own: the slowest one's time, the floor under the
// doors' (the host's tty layer is shared by all of them).
double slowest_bare_pty_ms(const std::string& art, int n) {
    std::vector<double> ms(size_t(n), 0);
    std::vector<std::thread> writers;
    for (int i = 0; i < n; ++i)
        writers.emplace_back([&, i] { ms[size_t(i)] = pty_anchor(art).ms; });
    for (auto& t : writers) t.join();
    return *std::max_element(ms.begin(), ms.end());
}

// local_ansi_puts of the same bytes alone: the mirror every path pays.
double mirror_anchor_ms(const std::string& art) {
    test::TestMachine tm;
    screen_init();
    auto t = Clock::now();
    local_ansi_puts(art.c_str());
    return ms_since(t);
}

// The same bytes through a bare loopback TCP socket in 64 KB writes, read
// as the caller reads: the other part every FOSSIL -> telnet trip pays.
double socket_anchor_ms(const std::string& art) {
    test::SocketPair pair = test::loopback_pair();
    auto t = Clock::now();
    std::thread writer([&] { test::write_in_pieces(pair.door, art, 65536); });
    // Read as a door's caller reads (drain_one).
    char buf[65536];
    for (size_t got = 0; got < art.size();) {
        pollfd p{pair.caller, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        ssize_t n = ::read(pair.caller, buf, sizeof buf);
        if (n <= 0) break;
        got += size_t(n);
    }
    double ms = ms_since(t);
    writer.join();
    ::close(pair.door);
    ::close(pair.caller);
    return ms;
}

// The median of five runs: one run of a millisecond or so is at the mercy of
// the scheduler on a shared host.
template <typename Run>
double median_of_five(Run run) {
    double v[5];
    for (double& x : v) x = run();
    std::sort(v, v + 5);
    return v[2];
}

// A door whose caller stays silent at the more prompt of a 16 KB LOCK.ANS
// (started and drained), and that caller's end afterwards.
std::unique_ptr<Door> silent_caller_door(Via via, const std::string& console) {
    std::vector<std::unique_ptr<Door>> doors;
    doors.push_back(std::make_unique<Door>(via, ansi_art(16384), console));
    doors[0]->answer_prompt = false;
    if (!drain(doors, 20000)) return nullptr;
    return std::move(doors[0]);
}
void answer_and_finish(Door& d) {
    if (::write(d.caller_fd, "N", 1) == 1) {
        d.answer_prompt = true;
        d.done = false;
        drain_one(d, 20000);
    }
    d.finish();
}

// The door's CPU time so far, from the scheduler's account (ns).
int64_t process_cpu_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    int64_t ns = -1;
    in >> ns;
    return ns;
}

// The share of a core a door with a silent caller uses for `seconds`.
double idle_cpu_share(const std::string& console, double seconds) {
    std::unique_ptr<Door> d = silent_caller_door(Via::uart_pty, console);
    if (!d) return -1;
    pollfd none{-1, 0, 0};
    ::poll(&none, 0, 200);  // the door settles into its wait
    pid_t pid = d->process->pid();
    int64_t cpu0 = process_cpu_ns(pid);
    auto t = Clock::now();
    ::poll(&none, 0, int(seconds * 1000));
    double share = double(process_cpu_ns(pid) - cpu0) / 1e6 / ms_since(t);
    answer_and_finish(*d);
    return share;
}

// System calls of a door whose caller stays silent, per BIOS tick.
double idle_calls_per_tick(Via via, const std::string& console = "") {
    std::vector<std::unique_ptr<Door>> doors;
    doors.push_back(silent_caller_door(via, console));
    if (!doors[0]) return -1;
    // The door waits for the caller's key now; count its calls for a while.
    constexpr double seconds = 3.0;
    std::string out = "/tmp/door_output_strace." + std::to_string(getpid());
    pid_t tracer = fork();
    if (tracer == 0) {
        std::string pid = std::to_string(doors[0]->process->pid());
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("strace", "strace", "-c", "-f", "-o", out.c_str(), "-p", pid.c_str(), nullptr);
        _exit(127);
    }
    // strace attaches within a moment; the count runs for `seconds` after.
    pollfd none{-1, 0, 0};
    ::poll(&none, 0, 300);
    auto t = Clock::now();
    ::poll(&none, 0, int(seconds * 1000));
    double traced_s = ms_since(t) / 1000 + 0.3;
    kill(tracer, SIGINT);
    waitpid(tracer, nullptr, 0);
    answer_and_finish(*doors[0]);
    FILE* f = std::fopen(out.c_str(), "r");
    if (!f) return -1;
    char line[512];
    long total = -1;
    while (std::fgets(line, sizeof line, f)) {
        // "100.00    0.000123   1   123   total" (the errors column may be empty).
        if (!std::strstr(line, "total")) continue;
        double pct = 0, secs = 0;
        long usecs = 0, calls = 0;
        if (std::sscanf(line, "%lf %lf %ld %ld", &pct, &secs, &usecs, &calls) == 4) total = calls;
    }
    std::fclose(f);
    std::remove(out.c_str());
    return total < 0 ? -1 : double(total) / (traced_s * 1193182.0 / 65536.0);
}

// Starts argv in `cwd` in a session of its own, its output on `out_fd` (else
// nowhere); its pid, or -1. posix_spawn copies no page tables, so a bench
// process grown large starts hundreds of doors as fast as a small one.
pid_t spawn_quiet(std::vector<std::string> args, const std::string& cwd, int out_fd = -1) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return pid;
}

// Starts argv with its output on `out_fd` (else nowhere) in `cwd`; the time
// until the first byte reaches `caller_fd`, then the program is killed.
double first_byte_ms(std::vector<std::string> args, const std::string& cwd, int caller_fd,
                     int out_fd = -1) {
    auto t = Clock::now();
    double ms = -1;
    pid_t pid = spawn_quiet(std::move(args), cwd, out_fd);
    if (pid > 0) {
        pollfd p{caller_fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) > 0) ms = ms_since(t);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    char buf[4096];
    while (::read(caller_fd, buf, sizeof buf) > 0) {
    }
    return ms;
}

// The median of n runs.
template <typename Run>
double median_of(int n, Run run) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(run());
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

// `bench_door_output [output|many|passes|idle|start ...]`: those figures
// (all by default); `bench_door_output fossil|uart N [MB]`: that one path N
// times, for a profiler.
int main(int argc, char** argv) {
    const std::string art = ansi_art(1 << 20);
    const double mb = double(art.size()) / (1 << 20);
    if (argc >= 3 && (std::strcmp(argv[1], "uart") == 0 || std::strcmp(argv[1], "fossil") == 0)) {
        Via via = std::strcmp(argv[1], "uart") == 0 ? Via::uart_pty : Via::fossil_telnet;
        const std::string big = argc > 3 ? ansi_art(size_t(std::atoi(argv[3])) << 20) : art;
        for (int i = 0, n = std::atoi(argv[2]); i < n; ++i)
            std::printf("%.2f ms\n", show(via, big).art_ms);
        return 0;
    }
    auto wanted = [&](const char* section) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], section) == 0) return true;
        return false;
    };
    auto mbps = [&](double ms) { return ms > 0 ? mb / (ms / 1000) : 0; };
    double uart_alone_ms = 0;

    if (wanted("output")) {
        const std::string small = ansi_art(4096);
        // The door's CPU for the megabyte: a whole run less a run with a 4 KB page.
        auto cpu_per_mb = [&](Via via) {
            return median_of_five([&] { return show(via, art).cpu_ms - show(via, small).cpu_ms; }) /
                   mb;
        };
        double uart_cpu = cpu_per_mb(Via::uart_pty);
        double fossil_cpu = cpu_per_mb(Via::fossil_telnet);
        double uart_ms = median_of_five([&] { return show(Via::uart_pty, art).art_ms; });
        uart_alone_ms = uart_ms;
        double pty_ms = median_of_five([&] { return pty_anchor(art).ms; });
        double pty_cpu = median_of_five([&] { return pty_anchor(art).cpu_ms; }) / mb;
        double fossil_ms = median_of_five([&] { return show(Via::fossil_telnet, art).art_ms; });
        double mirror_ms = median_of_five([&] { return mirror_anchor_ms(art); });
        double socket_ms = median_of_five([&] { return socket_anchor_ms(art); });
        bench::summary_line("1 MB LOCK.ANS, UART -> pty (anchor: 4 KB writes)", mbps(uart_ms),
                            mbps(pty_ms), "MB/s", "ratio >= 0.5");
        bench::summary_line("1 MB LOCK.ANS, FOSSIL -> telnet (anchor: mirror)", mbps(fossil_ms),
                            mbps(mirror_ms), "MB/s", "ratio >= 0.5");
        // A door of one thread pays the mirror and the socket one after the other.
        bench::summary_line("1 MB LOCK.ANS, FOSSIL -> telnet (anchor: mirror + socket)",
                            mbps(fossil_ms), mbps(mirror_ms + socket_ms), "MB/s",
                            "(for reference)");
        bench::summary_line("door CPU per MB, UART", uart_cpu, 10, "ms", "value <= 10 ms");
        bench::summary_line("door CPU per MB, UART (anchor: pty writer, 4 KB writes)", uart_cpu,
                            pty_cpu, "ms", "ratio <= 1.5");
        bench::summary_line("door CPU per MB, FOSSIL", fossil_cpu, 10, "ms", "value <= 10 ms");
    }

    if (wanted("many")) {
        // 64 doors at once, whole runs: wall from their start to the end of the last;
        // and the slowest door's display, first to last byte of the art.
        struct Many {
            double wall_ms = 0, slowest_display_ms = 0;
        };
        auto many = [&](int n) {
            std::vector<std::unique_ptr<Door>> doors;
            for (int i = 0; i < n; ++i) doors.push_back(std::make_unique<Door>(Via::uart_pty, art));
            auto t = Clock::now();
            drain(doors, 120000, true);
            Many m;
            m.wall_ms = ms_since(t);
            for (auto& d : doors) {
                double shown =
                    std::chrono::duration<double, std::milli>(d->last_byte - d->first_byte).count();
                m.slowest_display_ms = std::max(m.slowest_display_ms, shown);
                if (std::getenv("DOOR_OUTPUT_DEBUG"))
                    std::fprintf(
                        stderr, "start %.1f first %.1f last %.1f\n",
                        std::chrono::duration<double, std::milli>(d->started - t).count(),
                        std::chrono::duration<double, std::milli>(d->first_byte - t).count(),
                        std::chrono::duration<double, std::milli>(d->last_byte - t).count());
            }
            return m;
        };
        if (uart_alone_ms <= 0)
            uart_alone_ms = median_of_five([&] { return show(Via::uart_pty, art).art_ms; });
        Many one = many(1), sixty_four = many(64);
        double bare_one_ms = median_of_five([&] { return slowest_bare_pty_ms(art, 1); });
        double bare_64_ms = median_of_five([&] { return slowest_bare_pty_ms(art, 64); });
        bench::summary_line("64 doors at once, whole runs (anchor: one door)", sixty_four.wall_ms,
                            one.wall_ms, "ms", "ratio <= 1.5");
        bench::summary_line("64 doors x 1 MB, UART, slowest display (anchor: one)",
                            sixty_four.slowest_display_ms, uart_alone_ms, "ms", "ratio <= 4");
        bench::summary_line("64 bare pty writers x 1 MB, slowest (anchor: one)", bare_64_ms,
                            bare_one_ms, "ms", "(for reference)");
    }

    if (wanted("passes")) {
        // Callers passed at the same moment on one BBS: every door locks the
        // same records of the shared data files.
        // Each door's time runs from its own start to its own exit, whichever
        // order they end in; -1 when any door did not end with status 0.
        auto slowest_pass_ms = [](int n) {
            e2e::BbsTree tree;
            tree.set_line("TRIBBS/DOOR.SYS", 10, "Visiting Friend");  // on names.dat
            const std::vector<std::string> args = {MIRWAY_BINARY, "--drive=C:" + tree.dir.path(),
                                                   "--console=none", "DOOR.CFG"};
            std::map<pid_t, Clock::time_point> started;
            for (int i = 0; i < n; ++i) {
                auto t = Clock::now();
                pid_t pid = spawn_quiet(args, tree.mirway());
                if (pid > 0) started[pid] = t;
            }
            double slowest = 0;
            bool all_passed = int(started.size()) == n;
            for (size_t left = started.size(); left > 0; --left) {
                int st = 0;
                pid_t pid = waitpid(-1, &st, 0);
                auto it = started.find(pid);
                if (it == started.end()) break;
                slowest = std::max(slowest, ms_since(it->second));
                all_passed = all_passed && WIFEXITED(st) && WEXITSTATUS(st) == 0;
            }
            return all_passed ? slowest : -1.0;
        };
        double pass_one_ms = median_of(3, [&] { return slowest_pass_ms(1); });
        double pass_64_ms = median_of(3, [&] { return slowest_pass_ms(64); });
        double pass_256_ms = median_of(3, [&] { return slowest_pass_ms(256); });
        bench::summary_line("64 passes at once on one BBS, slowest (anchor: one)", pass_64_ms,
                            pass_one_ms, "ms", "ratio <= 1.1");
        bench::summary_line("256 passes at once on one BBS, slowest (anchor: one)", pass_256_ms,
                            pass_one_ms, "ms", "ratio <= 1.3");
    }

    if (wanted("idle")) {
        double uart_calls = idle_calls_per_tick(Via::uart_pty);
        double fossil_calls = idle_calls_per_tick(Via::fossil_telnet);
        double socket_calls = idle_calls_per_tick(Via::uart_pty, "node.sock");
        // A silent caller's door with a console socket nobody attaches to,
        // against the same door with --console=none, in turns.
        double socket_idle = 0, none_idle = 0;
        for (int turn = 0; turn < 3; ++turn) {
            none_idle += idle_cpu_share("", 4) / 3;
            socket_idle += idle_cpu_share("node.sock", 4) / 3;
        }
        bench::summary_line("idle system calls per tick, UART (silent caller)", uart_calls, 1,
                            "calls", "value <= 1");
        bench::summary_line("idle system calls per tick, FOSSIL (silent caller)", fossil_calls, 1,
                            "calls", "value <= 1");
        bench::summary_line("idle system calls per tick, console socket, nobody attached",
                            socket_calls, 1, "calls", "value <= 1");
        bench::summary_line("idle CPU, console socket, nobody attached (anchor: none)",
                            socket_idle * 100, none_idle * 100, "%", "ratio <= 1.05");
    }

    if (wanted("start")) {
        // From the start of the process to the first byte on the caller's
        // line (a locked caller on COM1), against a trivial C++ program
        // linked with ncurses that writes one byte.
        e2e::BbsTree tree;
        tree.set_line("TRIBBS/DOOR.SYS", 1, "COM1:");
        tree.set_line("TRIBBS/DOOR.SYS", 2, "38400");
        tree.call_begins_now();
        test::PtyCaller caller;
        ::fcntl(caller.fd(), F_SETFL, ::fcntl(caller.fd(), F_GETFL) | O_NONBLOCK);
        double door_ms = median_of(21, [&] {
            return first_byte_ms({MIRWAY_BINARY, "--console=none", "--drive=C:" + tree.dir.path(),
                                  "--com1=" + caller.path(), "DOOR.CFG"},
                                 tree.mirway(), caller.fd());
        });
        test::PtyCaller anchor;
        ::fcntl(anchor.fd(), F_SETFL, ::fcntl(anchor.fd(), F_GETFL) | O_NONBLOCK);
        int slave = ::open(anchor.path().c_str(), O_WRONLY | O_NOCTTY);
        double trivial_ms =
            median_of(21, [&] { return first_byte_ms({NCURSES_HELLO}, "", anchor.fd(), slave); });
        ::close(slave);
        bench::summary_line("start to first byte on the line (anchor: ncurses hello)", door_ms,
                            trivial_ms, "ms", "ratio <= 1.5");
    }
    return 0;
}
