#include "pc/core/machine.h"

#include "pc/core/pc.h"
#include "pc/launch/services.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/bios/video.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace pc {

namespace {
Machine* current_machine = nullptr;
constexpr uint32_t bda_timer = 0x46C;
constexpr uint32_t ticks_per_day = 0x1800B0;
}  // namespace

std::string Config::drive_root(char letter) const {
    int i = (letter | 0x20) - 'a';
    if (i < 0 || i >= 26 || drives[size_t(i)].empty()) return "/";
    return drives[size_t(i)];
}

Machine::Machine(Config cfg, Clock& clk)
    : config(std::move(cfg)),
      clock(clk),
      cpu(memory),
      console(std::make_unique<HeadlessConsole>(STDERR_FILENO)),
      mono_start_ns_(clk.monotonic_ns()) {
    time_t start = time_t(clock.wall_start_ns() / 1'000'000'000);
    std::tm local{};
    if (localtime_r(&start, &local)) utc_offset_s_ = local.tm_gmtoff;
    sync_bios_data();
    install_services(*this);
}

Machine::~Machine() = default;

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

void Machine::entry_point() {
    if (in_entry_point_) return;
    in_entry_point_ = true;
    if (device_pump) device_pump(*this);
    for (auto& hook : pump_hooks) hook();
    in_entry_point_ = false;
}

void Machine::wait_host(int timeout_ms) {
    std::vector<pollfd> fds;
    for (auto& add : wait_fds) add(fds);
    clock.wait(fds.data(), fds.size(), timeout_ms);
    waited_mono_ns_ = std::max(waited_mono_ns_, clock.monotonic_ns());
    for (auto& woke : woke_hooks) woke(fds);
}

bool Machine::end_pending() { return !exiting_ && end_requested && end_requested(); }

void Machine::end_if_requested() {
    if (cpu.in_isr() || !end_pending()) return;
    pc::exit(requested_end_status);
}

void Machine::idle() {
    end_if_requested();
    for (auto& hook : flush_hooks) hook();
    polls_seen_ = 0;
    looked_ = false;
    unread_bytes_ = 0;  // a program that waits has taken what it was handed
    quiet_ = true;
    wait_host(ms_to_next_tick());
    entry_point();
}

bool Machine::look_at_host() {
    looked_ = true;
    constexpr uint32_t looking = 1u << 31;
    uint32_t seen = polls_seen_;
    polls_seen_ = looking;
    int room_before = keys ? keys->room() : 0;
    std::vector<pollfd> fds;
    for (auto& add : wait_fds) add(fds);  // each source takes a fresh look
    entry_point();
    bool something_came = polls_seen_ != looking || (keys && keys->room() < room_before);
    polls_seen_ = something_came ? 0 : seen;
    quiet_ = !something_came;
    return something_came;
}

void Machine::empty_poll(Poll what) {
    if (carrier_lost_) return;  // after carrier loss nothing waits
    // The first empty poll since a wait looks at what the host has brought
    // meanwhile (bytes that arrived while the program was busy, a key).
    if (!looked_ && !quiet_ && look_at_host()) return;
    uint32_t bit = 1u << unsigned(what);
    bool waits_at_once = what == Poll::time_slice || what == Poll::halt;
    if (!waits_at_once && !(polls_seen_ & bit)) {
        polls_seen_ |= bit;
        return;
    }
    if (!waits_at_once && unread_bytes_ > 0) {
        --unread_bytes_;  // the program took a byte from its own ring
        polls_seen_ = bit;
        return;
    }
    // The program is waiting; a wait now would only delay what has come in.
    if (!quiet_ && look_at_host()) return;
    polls_seen_ = 0;
    idle();
}

void Machine::empty_line_poll(Poll what, bool carrier) {
    carrier_lost_ = !carrier;
    empty_poll(what);
}

void Machine::delay(int ms) {
    for (auto& hook : flush_hooks) hook();
    int64_t deadline = elapsed_ns() + int64_t{ms} * 1'000'000;
    for (;;) {
        entry_point();
        int64_t left_ns = deadline - elapsed_ns();
        if (left_ns <= 0) return;
        end_if_requested();
        wait_host(int((left_ns + 999'999) / 1'000'000));
    }
}

void Machine::set_function(int number, uint8_t ah, Service service) {
    auto [it, added] = functions_.try_emplace(number);
    it->second[ah] = std::move(service);
    if (!added) return;
    auto& table = it->second;
    cpu.set_vector(number, cpu.install([&table, number](Regs& r) {
        if (const Service& f = table[r.h.ah]) {
            f(r);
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

Machine& machine() {
    if (!current_machine) {
        std::fprintf(stderr, "stand-in PC: no machine is running\n");
        std::abort();
    }
    return *current_machine;
}

bool has_machine() { return current_machine != nullptr; }

MachineScope::MachineScope(Machine& m) : previous_(current_machine) { current_machine = &m; }
MachineScope::~MachineScope() { current_machine = previous_; }

}  // namespace pc
