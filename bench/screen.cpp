// The local console's figures, each against an anchor measured in the same
// run: the ANSI interpreter's throughput against libvterm's screen layer and
// bare parser on the same bytes; the CPU the key-wait loop costs against a
// busy poll; a key's way from the terminal to key_read against a bare pty
// round trip; the terminal output of a frame where nothing changed against
// a full-screen change.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door/io/ansi.h"
#include "door/io/multitasker.h"
#include "door/io/output.h"
#include "door/io/screen.h"
#include "door/io/session_record.h"
#include "pc/core/pc.h"
#include "pc/launch/console_setup.h"
#include "pc/models/bios/cp437.h"
#include "pc/models/fit.h"
#include "summary.h"
#include "support/caller_screen.h"
#include "support/test_machine.h"

namespace pc {
// ~LiveMachine calls this while the pty is still open, because a destructor's body runs before its
// members are destroyed.
void detach_console(Machine& m);
}

namespace {

// A lower bound: both generators append whole lines until they reach it, so a corpus ends up to a
// line longer. The rates therefore use the string's real size.
constexpr size_t corpus_bytes = 10 * 1024 * 1024;

// ANSI art: blocks and shades in colour runs, cursor skips, 80-column lines.
std::string make_art() {
    // The seed is fixed, so repeated runs of one build measure the same bytes.
    std::mt19937 rng(437);
    std::string s;
    static constexpr char blocks[] = "\xDB\xDC\xDF\xB0\xB1\xB2 \xC4\xCD\xBA";
    while (s.size() < corpus_bytes) {
        int col = 0;
        // Text stops after 79 cells, so the CR LF ends each row and no line wraps on an 80-column
        // screen. With col at 76 a run is cut to 3 cells. A skip may carry col past 79, which just
        // ends the line.
        while (col < 79) {
            int r = int(rng() % 10);
            if (r < 4) {
                s += "\x1b[" + std::to_string(30 + rng() % 8) + ";" +
                     std::to_string(40 + rng() % 8) + "m";
            } else if (r == 4) {
                s += "\x1b[1;" + std::to_string(30 + rng() % 8) + "m";
            } else if (r == 5) {
                // Skips of 1 to 4 cells; continue goes round without drawing, so a skip may be
                // followed by another. Values of r from 6 to 9 emit no sequence and draw in the
                // colour already set.
                int n = 1 + int(rng() % 4);
                s += "\x1b[" + std::to_string(n) + "C";
                col += n;
                continue;
            }
            int run = std::min(79 - col, 1 + int(rng() % 6));
            // The -1 leaves out the literal's closing NUL. A NUL in the corpus would end it early
            // for the benchmarks that pass it as a C string.
            for (int i = 0; i < run; ++i) s += blocks[rng() % (sizeof blocks - 1)];
            col += run;
        }
        s += "\x1b[0m\r\n";
    }
    return s;
}

// Door text: lines of words with a colour change now and then.
std::string make_door_text() {
    std::mt19937 rng(22);
    static const char* words[] = {"caller",  "time",   "left", "minutes", "file", "menu", "locked",
                                  "percent", "upload", "the",  "of",      "your", "is",   "now"};
    std::string s;
    while (s.size() < corpus_bytes) {
        s += "\x1b[1;33m" + std::to_string(rng() % 100) + "\x1b[0;37m ";
        // An estimate of the cells taken by the number and its space. The last word starts at col
        // 69 at the latest and has at most 7 letters and a space, so col ends at 77 or less and
        // the line doesn't wrap.
        int col = 4;
        while (col < 70) {
            std::string w = words[rng() % 14];
            // About one word in six changes colour. The range is 31 to 37, leaving out 30, which
            // would be black text on the black background.
            if (rng() % 6 == 0) s += "\x1b[" + std::to_string(31 + rng() % 7) + "m";
            s += w + " ";
            col += int(w.size()) + 1;
        }
        s += "\r\n";
    }
    return s;
}

// Built on the first call and kept until exit, so the pointer handed to each benchmark stays valid
// and later benchmarks reuse the same bytes.
const std::string& art() {
    static const std::string s = make_art();
    return s;
}
const std::string& door_text() {
    static const std::string s = make_door_text();
    return s;
}

// Each benchmark overwrites its own entry, and print_ratios reads them after all runs. The names
// have to match there, since a missing one reads as 0.
std::map<std::string, double> figures;  // name -> value, for the ratios

// libvterm takes its input in pieces of the size a terminal reads.
template <typename Write>
void feed_in_pieces(const std::string& bytes, Write write) {
    // The last piece is whatever remains: 10,000 bytes go out as 4096, 4096 and 1808. A cut can
    // fall inside a UTF-8 character or an escape sequence, so the receiver must carry its state
    // across calls.
    constexpr size_t piece = 4096;
    for (size_t at = 0; at < bytes.size(); at += piece)
        write(bytes.data() + at, std::min(piece, bytes.size() - at));
}

// The byte count set at the end becomes the bytes_per_second counter, which RatioReporter
// collects. Setup stays ahead of the loop and so outside the timing.
void BM_local_ansi_puts(benchmark::State& state, const std::string* corpus) {
    test::TestMachine tm;
    screen_init();
    for (auto _ : state) local_ansi_puts(corpus->c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus->size()));
}

// door_puts in a local session: the runs through the interpreter, no line.
void BM_door_puts_local(benchmark::State& state, const std::string* corpus) {
    test::TestMachine tm;
    screen_init();
    // The session record is a global that outlives a benchmark, so it is cleared here rather than
    // relying on what ran before.
    DoorSession = {};
    for (auto _ : state) door_puts(corpus->c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus->size()));
}

// The same bytes with one call for each, which shows the per-call cost beside BM_local_ansi_puts.
void BM_local_ansi_putc(benchmark::State& state, const std::string* corpus) {
    test::TestMachine tm;
    screen_init();
    for (auto _ : state)
        for (char c : *corpus) local_ansi_putc(c);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus->size()));
}

void BM_vterm_screen(benchmark::State& state, const std::string* corpus) {
    // Converted once before the loop, so the translation from CP437 isn't charged to libvterm.
    std::string bytes = test::utf8_of_cp437(*corpus);
    test::CallerScreen vt(23, 80);
    for (auto _ : state)
        feed_in_pieces(bytes, [&](const char* p, size_t n) { vt.feed_utf8({p, n}); });
    // Counted in the CP437 bytes the interpreter gets.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus->size()));
}

// The parser offers the rest of the buffer; text is eaten up to the next control.
int on_text(const char* bytes, size_t len, void*) {
    // The cast matters where char is signed: UTF-8 bytes of 0x80 and up would be negative and end
    // the text at once. For "ab" followed by CR the result is 2, and the parser handles the CR
    // itself.
    size_t n = 0;
    while (n < len && uint8_t(bytes[n]) >= 0x20 && bytes[n] != 0x7F) ++n;
    benchmark::DoNotOptimize(bytes);
    return int(n);
}
// A non-zero result from these three tells the parser that the sequence was handled.
int on_control(unsigned char, void*) { return 1; }
int on_escape(const char*, size_t, void*) { return 1; }
int on_csi(const char*, const long[], int, const char*, char, void*) { return 1; }

void BM_vterm_parser(benchmark::State& state, const std::string* corpus) {
    // The parser layer alone: no screen behind it.
    std::string bytes = test::utf8_of_cp437(*corpus);
    VTerm* vt = vterm_new(23, 80);
    // Outside UTF-8 mode libvterm takes bytes 0x80 to 0x9F as C1 controls, and such bytes occur
    // inside encoded block characters: the full block is E2 96 88.
    vterm_set_utf8(vt, 1);
    VTermParserCallbacks cb{};
    cb.text = on_text;
    cb.control = on_control;
    cb.escape = on_escape;
    cb.csi = on_csi;
    // libvterm keeps this pointer, so cb must live until vterm_free. The callbacks left null are
    // for kinds of sequence that neither corpus contains.
    vterm_parser_set_callbacks(vt, &cb, nullptr);
    for (auto _ : state)
        feed_in_pieces(bytes, [&](const char* p, size_t n) { vterm_input_write(vt, p, n); });
    // Also counted in CP437 bytes. The UTF-8 form is longer, and counting it would raise
    // libvterm's rate for the same work.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus->size()));
    vterm_free(vt);
}

// The second argument completes the name, as in BM_local_ansi_puts/art, which print_ratios looks
// up literally. Renaming one, or adding Iterations(), which extends the name, makes that lookup
// miss.
BENCHMARK_CAPTURE(BM_local_ansi_puts, art, &art())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_local_ansi_putc, art, &art())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_door_puts_local, art, &art())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_vterm_screen, art, &art())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_vterm_parser, art, &art())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_local_ansi_puts, door_text, &door_text())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_local_ansi_putc, door_text, &door_text())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_door_puts_local, door_text, &door_text())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_vterm_screen, door_text, &door_text())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_vterm_parser, door_text, &door_text())->Unit(benchmark::kMillisecond);

// User plus system time of the calling thread alone, so the Drain thread's reading isn't charged
// to the loop being measured. Only differences between two calls are used.
double cpu_seconds() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct Pty {
    int master = -1, slave = -1;
    Pty() {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        openpty(&master, &slave, nullptr, nullptr, &ws);
    }
    ~Pty() {
        close(master);
        close(slave);
    }
};

// Drains what the renderer writes so it never blocks.
struct Drain {
    explicit Drain(int fd)
        : fd_(fd), t_([this] {
              char buf[4096];
              while (!stop_) {
                  pollfd p{fd_, POLLIN, 0};
                  // The 20 ms timeout lets the thread notice stop_ when no output comes, so the
                  // destructor's join doesn't hang on a silent terminal.
                  if (poll(&p, 1, 20) > 0 && read(fd_, buf, sizeof buf) <= 0) return;
              }
          }) {}
    ~Drain() {
        stop_ = true;
        t_.join();
    }
    int fd_;
    std::atomic<bool> stop_{false};
    // Declared last because members are initialised in declaration order: the thread starts at
    // once and needs fd_ and stop_ ready.
    std::thread t_;
};

// A machine on the host's real clock with its console on a pty.
struct LiveMachine {
    // The order of these members matters. The machine refers to the clock and the scope to the
    // machine, and destruction runs in reverse, so each goes before what it depends on.
    pc::HostClock clock;
    pc::Machine machine{pc::Config{}, clock};
    pc::MachineScope scope{machine};
    Pty pty;
    LiveMachine() {
        pc::fit_models(machine);
        // Overrides the host's own TERM, so the figures don't depend on the terminal the benchmark
        // is started from.
        setenv("TERM", "xterm-256color", 1);
        std::string error;
        if (!pc::attach_terminal(machine, pty.slave, error))
            std::fprintf(stderr, "%s\n", error.c_str());
    }
    ~LiveMachine() { pc::detach_console(machine); }
};

// The door's key loop with nothing typed, for a while of real time.
void BM_idle_key_loop(benchmark::State& state) {
    LiveMachine live;
    // Declared after live, so its thread is joined before the pty's descriptors close.
    Drain drain(live.pty.master);
    kit::find_multitasker();
    double seconds = double(state.range(0));
    for (auto _ : state) {
        double cpu0 = cpu_seconds();
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (key_pressed()) key_read();
            kit::release_time_slice();
        }
        // CPU seconds over the nominal duration, as a fraction of one core: 0.02 s used in 10 s
        // gives 0.002, shown as 0.2 percent.
        double used = (cpu_seconds() - cpu0) / seconds;
        state.counters["cpu_percent"] = used * 100;
        figures["idle_cpu"] = used;
    }
}

// The anchor: a loop that polls without ever waiting.
void BM_busy_poll(benchmark::State& state) {
    double seconds = double(state.range(0));
    for (auto _ : state) {
        double cpu0 = cpu_seconds();
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // With no descriptors and a zero timeout poll returns at once and never looks at p, so the
        // loop keeps its core busy.
        pollfd p{0, 0, 0};
        while (std::chrono::steady_clock::now() < end) benchmark::DoNotOptimize(poll(&p, 0, 0));
        double used = (cpu_seconds() - cpu0) / seconds;
        state.counters["cpu_percent"] = used * 100;
        figures["busy_cpu"] = used;
    }
}

// The argument is the duration in seconds. The idle loop gets ten, since its small CPU use needs a
// longer window than the busy poll's.
BENCHMARK(BM_idle_key_loop)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_busy_poll)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// Takes a copy, so the caller's samples keep their order. An even count gives the upper of the two
// middle values: 1, 2, 3, 4 gives 3. No samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

constexpr int round_trips = 2000;

// A key typed on the terminal side until key_read has it, the door then
// answering with one byte back to the terminal side.
void BM_key_latency(benchmark::State& state) {
    LiveMachine live;
    std::vector<double> us;
    for (auto _ : state) {
        us.clear();
        std::atomic<bool> done{false};
        std::thread door([&] {
            while (!done) {
                int k = key_read();
                if (k == 'q') return;
                char ack = 'k';
                // Written straight to the slave, past the console's renderer, so drawing isn't
                // part of the answer's way back.
                benchmark::DoNotOptimize(write(live.pty.slave, &ack, 1));
            }
        });
        for (int i = 0; i < round_trips; ++i) {
            // Empty the renderer's output so only the answer is read back.
            char buf[4096];
            while (true) {
                pollfd p{live.pty.master, POLLIN, 0};
                if (poll(&p, 1, 0) <= 0 || read(live.pty.master, buf, sizeof buf) <= 0) break;
            }
            auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(write(live.pty.master, "a", 1));
            bool got = false;
            while (!got) {
                pollfd p{live.pty.master, POLLIN, 0};
                // A second of silence gives up this round, but its time is still recorded. A lost
                // answer thus counts as a million microseconds or more, which the median tolerates
                // if it is rare.
                if (poll(&p, 1, 1000) <= 0) break;
                ssize_t n = read(live.pty.master, buf, sizeof buf);
                // Renderer output may arrive in the same read, before or after the answer, so the
                // whole buffer is searched.
                for (ssize_t j = 0; j < n; ++j) got |= buf[j] == 'k';
            }
            us.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                    .count());
        }
        // The flag alone can't wake a door waiting in key_read, so a q is typed as well; join
        // would otherwise block.
        done = true;
        benchmark::DoNotOptimize(write(live.pty.master, "q", 1));
        door.join();
    }
    figures["key_us"] = median(us);
    state.counters["median_us"] = median(us);
}

// The anchor: the same round trip with a bare reader on the terminal's side.
void BM_pty_round_trip(benchmark::State& state) {
    Pty pty;
    termios t{};
    tcgetattr(pty.slave, &t);
    // In the default cooked mode the terminal would hold the key back until a newline, and would
    // echo it to the master, where it would pass for the answer.
    cfmakeraw(&t);
    tcsetattr(pty.slave, TCSANOW, &t);
    std::vector<double> us;
    for (auto _ : state) {
        us.clear();
        std::thread echo([&] {
            char c = 0;
            // Both sides count the same number of rounds, so the echo thread ends by itself and
            // needs no stop key.
            for (int i = 0; i < round_trips; ++i) {
                pollfd p{pty.slave, POLLIN, 0};
                poll(&p, 1, 1000);
                if (read(pty.slave, &c, 1) != 1) return;
                char ack = 'k';
                benchmark::DoNotOptimize(write(pty.slave, &ack, 1));
            }
        });
        for (int i = 0; i < round_trips; ++i) {
            char c = 0;
            auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(write(pty.master, "a", 1));
            pollfd p{pty.master, POLLIN, 0};
            poll(&p, 1, 1000);
            benchmark::DoNotOptimize(read(pty.master, &c, 1));
            us.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                    .count());
        }
        echo.join();
    }
    figures["pty_us"] = median(us);
    state.counters["median_us"] = median(us);
}

BENCHMARK(BM_key_latency)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pty_round_trip)->Iterations(1)->Unit(benchmark::kMillisecond);

// Takes only what is already waiting and returns its size, 0 if nothing is there; the zero timeout
// means it never waits for more.
size_t drain_now(int fd) {
    size_t total = 0;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return total;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return total;
        total += size_t(n);
    }
}

// Terminal output of frames: nothing changed, and every cell changed.
void BM_redraw(benchmark::State& state) {
    LiveMachine live;
    bool change = state.range(0) != 0;
    // Output from attaching the console is thrown away, so it doesn't count towards the first
    // frame.
    drain_now(live.pty.master);
    size_t bytes = 0;
    int64_t frames = 0;
    uint8_t n = 0;
    for (auto _ : state) {
        if (change) {
            // The letter differs from one frame to the next, so every cell changes. The mask keeps
            // attribute bit 7 clear, and the 1 keeps the foreground from being black: n = 0 gives
            // A with attribute 1, n = 2 gives C with attribute 3.
            screen_fill(1, 1, 25, 80, 'A' + n % 26, (n & 0x7F) | 1);
            ++n;
        }
        // Runs on this thread before the drain, so what it writes is counted in this frame.
        live.machine.idle();
        bytes += drain_now(live.pty.master);
        ++frames;
    }
    double per_frame = double(bytes) / double(frames);
    state.counters["bytes_per_frame"] = per_frame;
    figures[change ? "full_frame_bytes" : "still_frame_bytes"] = per_frame;
}

BENCHMARK(BM_redraw)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMicrosecond);

// Prints the usual table and remembers the throughputs, because the two sides of a ratio come from
// separate benchmarks.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;  // bytes per second
    void ReportRuns(const std::vector<Run>& runs) override {
        // Only plain runs are kept, not aggregates such as a mean over repetitions. A repeated
        // benchmark leaves its last rate.
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.counters.count("bytes_per_second"))
                rate[r.benchmark_name()] = r.counters.at("bytes_per_second");
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const {
        // Above 1 means a is the faster. A side left out, for instance by a benchmark filter,
        // drops the line instead of dividing by zero.
        auto ratio = [&](const std::string& a, const std::string& b) {
            auto x = rate.find(a), y = rate.find(b);
            if (x == rate.end() || y == rate.end() || y->second == 0) return;
            std::printf("%-36s / %-30s = %6.2f (throughput)\n", a.c_str(), b.c_str(),
                        x->second / y->second);
        };
        for (const char* c : {"art", "door_text"}) {
            std::string s = c;
            ratio("BM_local_ansi_puts/" + s, "BM_vterm_screen/" + s);
            ratio("BM_local_ansi_puts/" + s, "BM_vterm_parser/" + s);
            ratio("BM_local_ansi_putc/" + s, "BM_vterm_screen/" + s);
            ratio("BM_local_ansi_putc/" + s, "BM_vterm_parser/" + s);
        }
        // Unlike ratio, a missing benchmark gives 0 here and its summary line is still written.
        auto rate_of = [&](const std::string& name) {
            auto r = rate.find(name);
            return r == rate.end() ? 0.0 : r->second;
        };
        for (const char* c : {"art", "door_text"}) {
            std::string s = c;
            double mine = rate_of("BM_local_ansi_puts/" + s), vt = rate_of("BM_vterm_parser/" + s);
            bench::summary_line(("interpreter MB/s, " + s + " (anchor: libvterm parser)").c_str(),
                                mine / 1e6, vt / 1e6, "MB/s", "ratio >= 1.0");
            // Given below as time per megabyte, so lower is better: 200,000,000 bytes a second
            // becomes 1e9 / 2e8 = 5 ms/MB.
            double puts = rate_of("BM_door_puts_local/" + s);
            bench::summary_line(
                ("door_puts to the local screen, " + s + " (anchor: local_ansi_puts)").c_str(),
                puts > 0 ? 1e3 * 1e6 / puts : 0, mine > 0 ? 1e3 * 1e6 / mine : 0, "ms/MB",
                "per MB, ratio near 1");
        }
        auto fig = [&](const char* name) {
            auto f = figures.find(name);
            return f == figures.end() ? 0.0 : f->second;
        };
        // Each of these three lines is printed only if its anchor was measured, since the anchor
        // is the divisor.
        if (fig("busy_cpu") > 0)
            std::printf("idle key loop CPU / busy poll CPU = %.5f (%.3f %% of a core)\n",
                        fig("idle_cpu") / fig("busy_cpu"), fig("idle_cpu") * 100);
        if (fig("pty_us") > 0)
            std::printf("key to key_read / bare pty round trip = %.2f (median %.1f us / %.1f us)\n",
                        fig("key_us") / fig("pty_us"), fig("key_us"), fig("pty_us"));
        if (fig("full_frame_bytes") > 0)
            std::printf("unchanged frame / full-screen frame output = %.4f (%.1f / %.0f bytes)\n",
                        fig("still_frame_bytes") / fig("full_frame_bytes"),
                        fig("still_frame_bytes"), fig("full_frame_bytes"));
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the whole run, as some anchors are registered after the benchmarks they are
    // compared with.
    reporter.print_ratios();
    return 0;
}
