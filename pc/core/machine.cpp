#include "pc/core/machine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace pc {

Machine* current_machine = nullptr;

namespace {
constexpr uint32_t bda_timer = 0x46C;
constexpr uint32_t ticks_per_day = 0x1800B0;
}  // namespace

Machine::Machine(Config cfg, Clock& clk)
    : config(std::move(cfg)),
      clock(clk),
      cpu(memory),
      console_(std::make_unique<HeadlessConsole>(STDERR_FILENO)),
      mono_start_ns_(clk.monotonic_ns()) {
    time_t start = time_t(clock.wall_start_ns() / 1'000'000'000);
    std::tm local{};
    if (localtime_r(&start, &local)) utc_offset_s_ = local.tm_gmtoff;
    sync_bios_data();
}

Machine::~Machine() {
    host_parts_.clear();
    device_pump_ = nullptr;
    console_.reset();
    while (!parts_.empty()) parts_.pop_back();
}

std::unique_ptr<Console> Machine::set_console(std::unique_ptr<Console> console) {
    std::swap(console_, console);
    return console;
}

DosTime Machine::dos_time() { return dos_time_at(wall_now_ns()); }

DosTime Machine::dos_time_at(int64_t ns) {
    time_t secs = time_t(ns / 1'000'000'000 + utc_offset_s_);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    DosTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.weekday = tm.tm_wday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.hundredths = int(ns % 1'000'000'000 / 10'000'000);
    return t;
}

uint32_t Machine::timer_ticks() {
    int64_t ns =
        clock.wall_start_ns() + std::max(clock.coarse_ns(), waited_mono_ns_) - mono_start_ns_;
    // The count moves with the hundredths of DOS time; within one hundredth
    // the last answer stands, and the local time of day (time zone rules)
    // is worked out once a second, as entry points come by the million.
    if (ns >= tick_cache_from_ns_ && ns < tick_cache_to_ns_) return tick_cache_ticks_;
    int64_t second = ns / 1'000'000'000;
    if (second != tick_cache_second_) {
        DosTime t = dos_time_at(ns);
        tick_cache_second_ = second;
        tick_cache_ms_ = ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000;
    }
    int64_t hundredths = ns % 1'000'000'000 / 10'000'000;
    int64_t ms = tick_cache_ms_ + hundredths * 10;
    tick_cache_from_ns_ = second * 1'000'000'000 + hundredths * 10'000'000;
    tick_cache_to_ns_ = tick_cache_from_ns_ + 10'000'000;
    // 1193182 / 65536 ticks per second.
    tick_cache_ticks_ = uint32_t(ms * 1193182 / 65536 / 1000 % ticks_per_day);
    return tick_cache_ticks_;
}

int Machine::ms_to_next_tick() {
    // As a halt until the timer's interrupt: a program that counts tick
    // changes while it waits sees every one.
    // The count moves with the hundredths: the next tick shows at the first
    // hundredth at or after its start, and a wait that ends before that
    // would only be followed by a second one. The count never lags the
    // precise clock read here and after the wait, so the wait ends at the tick.
    waited_mono_ns_ = std::max(waited_mono_ns_, clock.monotonic_ns());
    int64_t ticks = timer_ticks();
    int64_t ns = clock.wall_start_ns() + waited_mono_ns_ - mono_start_ns_;
    int64_t ms_now = tick_cache_ms_ + (ns / 1'000'000'000 - tick_cache_second_) * 1000 +
                     ns % 1'000'000'000 / 1'000'000;
    int64_t next_ms = ((ticks + 1) * 65536 * 1000 + 1193181) / 1193182;
    next_ms = (next_ms + 9) / 10 * 10;
    int64_t wait_ms = next_ms - ms_now + 1;
    // A tick shows up to a hundredth late, so one may be 10 ms longer than tick_ms.
    constexpr int64_t longest_ms = tick_ms + 10;
    return int(wait_ms < 1 ? 1 : wait_ms > longest_ms ? longest_ms : wait_ms);
}

void Machine::sync_bios_data() { memory.write32(bda_timer, timer_ticks()); }

void Machine::before_read(uint32_t addr, size_t size) {
    // The tick count is brought up to date only when someone looks at it:
    // reading the host clock at every entry point would cost more than the
    // program's whole work per character.
    if (addr < bda_timer + 4 && addr + size > bda_timer) sync_bios_data();
}

void Machine::paced_entry_point() {
    in_entry_point_ = true;
    bool paced = fresh_ || (entries_ & (entry_pace - 1)) == 0;
    int64_t now = 0;
    if (paced) {
        now = clock.monotonic_ns();
        bool fresh = fresh_;
        fresh_ = false;
        for (HostPart* p : host_parts_) p->pump(now, fresh);
    }
    if (device_pump_) device_pump_->pump(paced, now);
    for (auto& hook : entry_hooks_) hook();
    in_entry_point_ = false;
}

void Machine::serve(HostPart& part) {
    if (std::find(host_parts_.begin(), host_parts_.end(), &part) == host_parts_.end())
        host_parts_.push_back(&part);
}

void Machine::stop_serving(HostPart& part) {
    host_parts_.erase(std::remove(host_parts_.begin(), host_parts_.end(), &part),
                      host_parts_.end());
}

void Machine::flush_host() {
    for (HostPart* p : host_parts_) p->flush();
}

void Machine::wait_host(int timeout_ms) {
    watch_.clear();
    for (HostPart* p : host_parts_) p->watch(watch_);
    int64_t now = clock.monotonic_ns();
    if (watch_.wake_at_ns() >= 0) {
        int64_t due_ms = (watch_.wake_at_ns() - now + 999'999) / 1'000'000;
        timeout_ms = int(std::clamp<int64_t>(due_ms, 0, timeout_ms));
    }
    clock.wait(watch_.fds().data(), watch_.fds().size(), timeout_ms);
    now = clock.monotonic_ns();
    waited_mono_ns_ = std::max(waited_mono_ns_, now);
    for (HostPart* p : host_parts_) p->woke(watch_, now);
    fresh_ = true;
}

void Machine::look_at_host() {
    // Each part takes a fresh look at what it watches, as it would after a wait.
    watch_.clear();
    for (HostPart* p : host_parts_) p->watch(watch_);
    fresh_ = true;
    entry_point();
}

bool Machine::end_pending() { return !exiting_ && end_requested_ && end_requested_(); }

void Machine::end_if_requested() {
    if (cpu.in_isr() || !end_pending()) return;
    exit(requested_end_status);
}

void Machine::idle() {
    end_if_requested();
    flush_host();
    idle_.waited();
    wait_host(ms_to_next_tick());
    entry_point();
}

void Machine::act(IdleAction action) {
    while (action == IdleAction::look) {
        look_at_host();
        action = idle_.after_look();
    }
    if (action == IdleAction::wait) idle();
}

void Machine::delay(int ms) {
    flush_host();
    int64_t deadline = elapsed_ns() + int64_t{ms} * 1'000'000;
    for (;;) {
        entry_point();
        int64_t left_ns = deadline - elapsed_ns();
        if (left_ns <= 0) return;
        end_if_requested();
        wait_host(int((left_ns + 999'999) / 1'000'000));
    }
}

bool Machine::wait_until(const std::function<bool()>& done, int64_t deadline_ns) {
    for (;;) {
        flush_host();
        if (done()) return true;
        int64_t now = clock.monotonic_ns();
        if (deadline_ns >= 0 && now >= deadline_ns) return false;
        int timeout_ms = tick_ms;
        if (deadline_ns >= 0)
            timeout_ms = int(std::min<int64_t>(tick_ms, (deadline_ns - now + 999'999) / 1'000'000));
        wait_host(timeout_ms);
        entry_point();
    }
}

int Machine::lock_wait(int fd, struct flock& lock, int timeout_ms) {
    flush_host();
    int64_t deadline = clock.monotonic_ns() + int64_t{timeout_ms} * 1'000'000;
    for (;;) {
        end_if_requested();
        int64_t left_ns = deadline - clock.monotonic_ns();
        int left_ms = left_ns > 0 ? int((left_ns + 999'999) / 1'000'000) : 0;
        int r = clock.lock_wait(fd, lock, left_ms);
        int error = errno;
        // The host parts look afresh after the wait.
        fresh_ = true;
        entry_point();
        if (r == 0) return 0;
        // Cut short: by the bound (one more try without waiting), or by a
        // signal (an end asked for is seen first).
        if (error != EINTR) {
            errno = error;
            return -1;
        }
    }
}

void Machine::set_function(int number, uint8_t ah, Service service) {
    auto [it, added] = functions_.try_emplace(number);
    Functions& f = it->second;
    if (f.slot[ah] != 0) {
        f.services[f.slot[ah] - 1u] = std::move(service);
    } else {
        f.services.push_back(std::move(service));
        f.slot[ah] = uint8_t(f.services.size());
    }
    if (!added) return;
    cpu.set_vector(number, cpu.install([&f, number](Regs& r) {
        if (uint8_t slot = f.slot[r.h.ah]; slot != 0 && f.services[slot - 1u]) {
            f.services[slot - 1u](r);
        } else if (number == 0x21) {
            r.x.cflag = 1;
            r.x.ax = 1;  // invalid function
        }
    }));
}

bool Machine::add_exit_handler(ExitHandler h) {
    if (int(exit_handlers_.size()) >= max_exit_handlers) return false;
    exit_handlers_.push_back(h);
    return true;
}

void Machine::run_exit_handlers() {
    exiting_ = true;
    while (!exit_handlers_.empty()) {
        ExitHandler h = exit_handlers_.back();
        exit_handlers_.pop_back();
        h();
    }
}

void Machine::exit(int status) {
    run_exit_handlers();
    std::fflush(nullptr);
    throw ProgramExit{status};
}

bool Machine::node_status(NodeStatus& status) const {
    if (!node_status_) return false;
    node_status_(status);
    return true;
}

void no_machine() {
    std::fprintf(stderr, "stand-in PC: no machine is running\n");
    std::abort();
}

MachineScope::MachineScope(Machine& m) : previous_(current_machine) { current_machine = &m; }
MachineScope::~MachineScope() { current_machine = previous_; }

}  // namespace pc
