#pragma once
// The built mirway22 run as a separate process in a copy of the example BBS,
// the wall clock set with faketime.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/test_machine.h"

namespace e2e {

// The door ends within this once it is told to (an end signal, its caller
// gone, a start-up error, the sysop's F9): its own one-second pause at most,
// with room for a loaded machine or a sanitizer build.
constexpr double end_bound_ms = 10000;

// A copy of examples/bbs in a fresh temporary directory.
class BbsTree {
public:
    BbsTree();
    test::TempDir dir;
    std::string mirway() const { return dir / "MIRWAY"; }
    std::string read(const std::string& file) const { return dir.read(file); }
    void write(const std::string& file, const std::string& bytes) const { dir.write(file, bytes); }
    void remove(const std::string& file) const;
    // Replaces one 1-based line of a CR LF text file under the tree.
    void set_line(const std::string& file, int n, const std::string& text) const;
    // DOOR.SYS line 44 set to this minute of the real clock: the caller stays
    // locked for the example's 15 lock minutes in a run without faketime.
    void call_begins_now() const;
    // The kit's example door's bulletin (examples/doors/BULLETIN.TXT) beside MIRWAY22.CFG.
    void add_example_bulletin() const;
    // door32.sys in lower case, as Linux BBSes write it, beside the DOOR.SYS the
    // lock decides from, for Jo Newcomer at 38400: line 1 the comm type, line 2
    // the handle, line 9 the minutes left; the kit file names DOOR32.
    void write_door32_sys(const std::string& type, const std::string& handle,
                          const std::string& minutes = "45") const;
};

struct DoorRun {
    int status = -1;     // exit status, or -1 when it did not end by itself
    std::string output;  // standard output and standard error together
};

struct DoorOptions {
    std::string program = MIRWAY_BINARY;  // the door: mirway22, or another door of the kit
    std::string
        faketime;  // "2026-12-24 12:00:00", or "@2026-12-24 12:00:00 x100"; empty: the real clock
    std::vector<std::string> machine;  // machine options before the door's arguments
    std::vector<std::string> door{"DOOR.CFG"};
    std::vector<int> keep_fds;         // descriptors the door inherits as they are
    bool end_signals_blocked = false;  // started with SIGHUP, SIGTERM, SIGINT, SIGQUIT blocked
    int timeout_ms = 20000;
};

// Starts the door in the tree's MIRWAY folder with C: on the tree.
class DoorProcess {
public:
    DoorProcess(const BbsTree& tree, const DoorOptions& options);
    ~DoorProcess();
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;
    // Waits for the end (killing it after the time-out) and collects its output.
    DoorRun wait();
    // Reads the door's output until `text` has come (true) or the time-out.
    bool wait_for_output(const std::string& text, int timeout_ms = 10000);
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int out_fd_ = -1;
    int timeout_ms_ = 0;
    bool done_ = false;
    DoorRun result_;
};

// Waits (for another process) until pred holds, looking every 20 ms.
template <typename Pred>
bool eventually(Pred pred, int timeout_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

// The sysop's command that attaches a terminal to the console socket at
// sock (its ALT+D shell is `shell`) and says how the client ended.
std::string attach_command(const std::string& sock, const std::string& shell = "/bin/sh");

// Runs the door to its end.
DoorRun run_door(const BbsTree& tree, const DoorOptions& options);

// The wall-clock time a run takes, in milliseconds, measured around it.
double elapsed_ms_of(const BbsTree& tree, const DoorOptions& options, DoorRun* run);

}  // namespace e2e
