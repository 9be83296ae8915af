#pragma once
// The stand-in PC's core: memory, processor, ports and clock, and the loop the
// program runs in. Every access of the program is an entry point, where host
// parts bring in what came and device models deliver their interrupts; every
// wait goes through wait_until, on the machine's clock. The machine knows no
// device, BIOS, DOS or host part: those are fitted to it, owned by it and
// found by their type. One machine is current at a time; the program's calls
// (pc/core/pc.h) go to it.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/config.h"
#include "pc/core/console.h"
#include "pc/core/cpu.h"
#include "pc/core/host_part.h"
#include "pc/core/idle_rule.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"
#include "pc/core/types.h"

namespace pc {

// Something a machine is fitted with (a BIOS service, a device, a host part).
class Part {
public:
    virtual ~Part() = default;
};

// Where a caller's line the program is handed open goes: the host side's
// lines, which serve it behind the FOSSIL.
class HandedLines {
public:
    virtual ~HandedLines() = default;
    // False when a machine option names the line of COM port `port` (or the
    // FOSSIL's): that line stays the caller's.
    virtual bool takes(int port) const = 0;
    // Serves fd as the caller's line; false, with why, when it is none of `kind`.
    virtual bool take(HandedLine kind, int fd, std::string& why) = 0;
};

class Machine {
public:
    Machine(Config config, Clock& clock);
    // The parts go in reverse order of fitting.
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Config config;
    Clock& clock;
    Memory memory;
    Cpu cpu;
    PortBus ports;

    // --- what the machine is fitted with ---
    template <typename T>
    T& fit(std::unique_ptr<T> part) {
        T& ref = *part;
        parts_.push_back(std::move(part));
        return ref;
    }
    // The first part fitted that is a T; null when there is none.
    template <typename T>
    T* find() const {
        for (const auto& p : parts_)
            if (auto* t = dynamic_cast<T*>(p.get())) return t;
        return nullptr;
    }

    // The CON device the program's messages go to; returns the one it replaces.
    std::unique_ptr<Console> set_console(std::unique_ptr<Console> console);
    Console& console() { return *console_; }

    // --- time ---
    int64_t elapsed_ns() { return clock.monotonic_ns() - mono_start_ns_; }
    // Wall time at start plus monotonic time since: a clock step on the host
    // during a call does not move the DOS clock.
    int64_t wall_now_ns() { return clock.wall_start_ns() + elapsed_ns(); }
    DosTime dos_time();
    // BIOS ticks since midnight (18.2 Hz), as kept at 0000:046C.
    uint32_t timer_ticks();
    static constexpr int tick_ms = 55;

    // --- entry points ---
    // Called at every access of the program to the machine: host parts bring
    // in what came (after a wait or look, and every so often between), then
    // the device models move it into their registers and deliver interrupts.
    void entry_point() {
        if (in_entry_point_) return;
        // Entry points come by the million during output: between paced
        // ones only the device models look, at their interrupt lines.
        if (fresh_ || (++entries_ & 31) == 0 || !entry_hooks_.empty()) {
            paced_entry_point();
        } else if (device_pump_) {
            in_entry_point_ = true;
            device_pump_->pump(false, 0);
            in_entry_point_ = false;
        }
    }
    // A read of machine memory by the program is about to happen.
    void before_read(uint32_t addr, size_t size);

    // --- the idle rule (pc/core/idle_rule.h): devices report, it decides ---
    void note_activity() { idle_.note_activity(); }
    void note_input(int bytes) { idle_.note_input(bytes); }
    void empty_poll(Poll what) {
        if (IdleAction a = idle_.empty_poll(what); a != IdleAction::go_on) act(a);
    }
    void empty_line_poll(Poll what, bool carrier) {
        if (IdleAction a = idle_.empty_line_poll(what, carrier); a != IdleAction::go_on) act(a);
    }
    // A wait of at most one tick that the program asked for (a call "with
    // wait", DOS console input): flushes the host parts, then waits until host
    // input arrives or one tick has passed.
    void idle();
    // Waits ms milliseconds, entry points running meanwhile.
    void delay(int ms);
    // Waits until done() holds or the deadline (machine clock, as
    // clock.monotonic_ns(); -1: none) has passed, the host parts served and
    // entry points running meanwhile. False at the deadline.
    bool wait_until(const std::function<bool()>& done, int64_t deadline_ns);

    // --- the host parts the loop serves, in the order they were added ---
    void serve(HostPart& part);
    void stop_serving(HostPart& part);
    // What each host part should have out on the host goes now (as before a wait).
    void flush_host();
    // The device models' pump, at every entry point after the host parts.
    void set_device_pump(DevicePump* pump) { device_pump_ = pump; }
    // Called at every entry point, unpaced (tests that act as the host).
    void at_every_entry(std::function<void()> hook) { entry_hooks_.push_back(std::move(hook)); }

    // --- an end the host asks for ---
    // Asked at every wait: true when the host wants the DOS program ended
    // (an end signal). The machine then ends it through its exit path with
    // the status a lost carrier gives the program.
    void set_end_request(std::function<bool()> asked) { end_requested_ = std::move(asked); }
    static constexpr int requested_end_status = 0;
    // An end is asked for and the program is not ending already.
    bool end_pending();

    // --- interrupt services by function number ---
    // Sets the routine for INT `number` with AH = `ah`. The first routine for
    // an interrupt installs a dispatcher on its vector; an AH with no routine
    // returns with the registers unchanged (INT 21h: carry set, AX = 1).
    void set_function(int number, uint8_t ah, Service service);

    // --- the run time's exit-handler list (atexit) ---
    static constexpr int max_exit_handlers = 32;
    bool add_exit_handler(ExitHandler h);
    // Runs the registered handlers in reverse order of registration, each once.
    void run_exit_handlers();
    // Ends the DOS program: its exit handlers, its streams flushed, then
    // ProgramExit unwinds to whoever ran it.
    [[noreturn]] void exit(int status);

    // --- what a sysop listing the nodes is told ---
    void set_node_status_source(void (*source)(NodeStatus& status)) { node_status_ = source; }
    // The host side waits for a caller to come to a listener.
    void set_waiting_for_caller(bool waiting) { waiting_for_caller_ = waiting; }
    bool waiting_for_caller() const { return waiting_for_caller_; }
    // False when the program named no source.
    bool node_status(NodeStatus& status) const;
    // What became of the call as the program tells it ("passed", "locked"),
    // for the host's line about it; "" when the program said nothing.
    void set_call_outcome(const char* outcome) { call_outcome_ = outcome ? outcome : ""; }
    const std::string& call_outcome() const { return call_outcome_; }

    // --- a caller's line the program is handed open ---
    // Null (the machine takes none, as a test machine): every machine option
    // counts as naming the line.
    void set_handed_lines(HandedLines* lines) { handed_lines_ = lines; }
    HandedLines* handed_lines() const { return handed_lines_; }

private:
    void paced_entry_point();
    void act(IdleAction action);
    void sync_bios_data();
    // Ends the program when an end is pending and nothing holds it back (an
    // interrupt handler runs to its end first).
    void end_if_requested();
    // Waits on what the host parts watch, at most timeout_ms.
    void wait_host(int timeout_ms);
    // Every host part looks afresh at the next entry point, which runs now.
    void look_at_host();
    // Milliseconds until the BIOS tick count next changes (1 to tick_ms + 10).
    int ms_to_next_tick();
    DosTime dos_time_at(int64_t wall_ns);

    std::vector<std::unique_ptr<Part>> parts_;
    std::unique_ptr<Console> console_;
    std::vector<HostPart*> host_parts_;
    DevicePump* device_pump_ = nullptr;
    std::vector<std::function<void()>> entry_hooks_;
    std::function<bool()> end_requested_;
    void (*node_status_)(NodeStatus&) = nullptr;
    HandedLines* handed_lines_ = nullptr;
    bool waiting_for_caller_ = false;
    std::string call_outcome_;
    IdleRule idle_;
    Watch watch_;

    int64_t mono_start_ns_ = 0;
    // The host's offset from UTC when the machine started: the DOS clock keeps
    // it, as a PC's clock knows nothing of summer time.
    int64_t utc_offset_s_ = 0;
    int64_t tick_cache_second_ = -1;
    int64_t tick_cache_ms_ = 0;
    int64_t tick_cache_from_ns_ = 0, tick_cache_to_ns_ = 0;
    uint32_t tick_cache_ticks_ = 0;
    // The precise clock as last read at a wait: the coarse clock can lag by
    // more than its resolution, and the tick count never shows less than this.
    int64_t waited_mono_ns_ = 0;
    std::vector<ExitHandler> exit_handlers_;
    std::map<int, std::array<Service, 256>> functions_;
    // The host parts are pumped after a wait or look and every 32nd entry
    // point between: entry points come by the million during output.
    uint32_t entries_ = 0;
    bool fresh_ = true;
    bool in_entry_point_ = false;
    bool exiting_ = false;  // the exit handlers have begun
};

// The machine the program's calls go to; set by MachineScope.
Machine& machine();
bool has_machine();

// Makes a machine current for its lifetime (the launcher, or a test fixture).
class MachineScope {
public:
    explicit MachineScope(Machine& m);
    ~MachineScope();
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

private:
    Machine* previous_;
};

}  // namespace pc
