#pragma once
// The stand-in PC: memory, processor, ports, clock and the host seams that the
// BIOS, DOS and device models answer from. One machine is current at a time;
// the program's calls (pc/pc.h) go to it.
#include <poll.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/config.h"
#include "pc/core/console.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"
#include "pc/core/types.h"

namespace pc {

namespace devices {
struct Hardware;
}

class Video;
class KeyQueue;

// The status polls devices report when they find nothing to act on.
enum class Poll : uint8_t {
    keyboard,       // INT 16h AH=01h: no key
    modem_status,   // UART MSR read
    line_status,    // UART LSR read without received data
    fossil_status,  // INT 14h AH=03h: no data
    time_slice,     // a multitasker's release call
    halt,           // HLT with interrupts on
};

class Machine {
public:
    Machine(Config config, Clock& clock);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Config config;
    Clock& clock;
    Memory memory;
    Cpu cpu;
    PortBus ports;
    // The BIOS's video adapter and key queue (pc/bios/).
    std::unique_ptr<Video> video;
    std::unique_ptr<KeyQueue> keys;
    std::unique_ptr<Console> console;
    // Interrupt controllers, UARTs, FOSSIL and the caller lines behind them.
    std::shared_ptr<devices::Hardware> hardware;
    // Host descriptors of the caller's lines: the console is never one of them.
    std::vector<int> line_fds;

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
    // Called at every access of the program to the machine: moves host input into the
    // devices and delivers pending interrupts.
    void entry_point();
    // A read of machine memory by the program is about to happen.
    void before_read(uint32_t addr, size_t size);
    // --- idle: the one place that decides what is a wait ---
    // Something was done for the program (a byte moved to or from a caller,
    // a key taken, a register or the screen written): a poll after it is a
    // fresh look, not a wait.
    void note_activity() {
        polls_seen_ = 0;
        quiet_ = false;
    }
    // Bytes from a caller handed to the program (by the UART to its interrupt
    // handler). The program keeps them in a ring of its own, out of sight, and
    // looks at its other sources again before it takes each one: so each byte
    // excuses one repeated empty answer, and a burst is read at once.
    void note_input(int bytes) {
        note_activity();
        unread_bytes_ += bytes;
    }
    // A device's status poll that found nothing to act on. The machine waits
    // (at most a tick, waking at once on host input) when the program is
    // waiting: the same empty answer again with nothing done in between, or
    // at once for a release of the time slice or a halt. A poll that found
    // the carrier gone never waits, nor does anything after it until a poll
    // finds the carrier again.
    void empty_poll(Poll what);
    void empty_line_poll(Poll what, bool carrier);
    // A wait of at most one tick that the program asked for (a call "with
    // wait", DOS console input): hands output to the host, then blocks until
    // host input arrives or one tick has passed.
    void idle();
    // Waits ms milliseconds, running entry points meanwhile.
    void delay(int ms);

    // Asked at every wait: true when the host wants the DOS program ended
    // (an end signal). The machine then ends it through its exit path with
    // the status a lost carrier gives the program.
    std::function<bool()> end_requested;
    static constexpr int requested_end_status = 0;
    // An end is asked for and the program is not ending already.
    bool end_pending();

    // The device models' pump, called directly at every entry point first:
    // entry points come by the million during output.
    void (*device_pump)(Machine&) = nullptr;
    // Hooks the host seams (and tests) register.
    std::vector<std::function<void()>> pump_hooks;                    // at every entry point
    std::vector<std::function<void()>> flush_hooks;                   // before any wait
    std::vector<std::function<void(std::vector<pollfd>&)>> wait_fds;  // what a wait watches
    // After a wait, what it found (revents) on what the wait_fds providers named.
    std::vector<std::function<void(const std::vector<pollfd>&)>> woke_hooks;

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

private:
    void sync_bios_data();
    // Ends the program when an end is pending and nothing holds it back (an
    // interrupt handler runs to its end first).
    void end_if_requested();
    // Waits on what the wait_fds providers name, at most timeout_ms.
    void wait_host(int timeout_ms);
    // Moves what the host has brought into the devices now; true when
    // something came for the program.
    bool look_at_host();
    // Milliseconds until the BIOS tick count next changes (1 to tick_ms + 10).
    int ms_to_next_tick();
    DosTime dos_time_at(int64_t wall_ns);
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
    bool in_entry_point_ = false;
    bool exiting_ = false;     // the exit handlers have begun
    uint32_t polls_seen_ = 0;  // kinds of empty poll since the last activity or wait
    bool carrier_lost_ = false;
    int64_t unread_bytes_ = 0;
    bool looked_ = false;  // since the last wait
    // Nothing was done since the last wait or fruitless look: the host holds
    // nothing a look would find that the next wait would not wake for.
    bool quiet_ = false;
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
