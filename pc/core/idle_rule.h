#pragma once
// The one rule that decides when the program is waiting. A DOS program waits
// by polling; a poll that finds nothing is a wait only when the same empty
// answer comes again with nothing done in between (or at once, for a release
// of the time slice or a halt). Before it waits, the machine looks at the host
// once more, so a byte or key that came meanwhile is not delayed by a wait.
// After carrier loss nothing waits. Devices report; the rule decides; the
// machine acts (looks, waits).
#include <cstdint>

namespace pc {

// The status polls devices report when they find nothing to act on.
enum class Poll : uint8_t {
    keyboard,       // INT 16h AH=01h: no key
    modem_status,   // UART MSR read
    line_status,    // UART LSR read without received data
    fossil_status,  // INT 14h AH=03h: no data
    time_slice,     // a multitasker's release call
    halt,           // HLT with interrupts on
};

// What the machine does after a report.
enum class IdleAction : uint8_t {
    go_on,  // return to the program
    look,   // look at the host now (every part afresh), then tell after_look
    wait,   // wait for the host, at most a tick
};

class IdleRule {
public:
    // Something was done for the program (a byte moved to or from a caller,
    // a key taken, a register or the screen written): a poll after it is a
    // fresh look, not a wait.
    void note_activity() {
        polls_seen_ = 0;
        quiet_ = false;
        came_ = true;
    }
    // Bytes handed to the program (by a UART to its interrupt handler). It
    // keeps them in a ring of its own, out of sight, and looks at its other
    // sources again before it takes each one: so each byte excuses one
    // repeated empty answer, and a burst is read at once.
    void note_input(int bytes) {
        note_activity();
        unread_bytes_ += bytes;
    }
    // A status poll that found nothing. The first of its kind since something
    // was done is no wait (the common answer, decided here at once).
    IdleAction empty_poll(Poll what) {
        if (carrier_lost_) return IdleAction::go_on;  // after carrier loss nothing waits
        uint32_t bit = 1u << unsigned(what);
        bool waits_at_once = what == Poll::time_slice || what == Poll::halt;
        if ((looked_ || quiet_) && !waits_at_once && !(polls_seen_ & bit)) {
            polls_seen_ |= bit;
            return IdleAction::go_on;
        }
        return decide_poll(what);
    }
    // The same for a poll of a caller's line, which tells whether it still
    // has a carrier: once one is gone, nothing waits until a poll finds it again.
    IdleAction empty_line_poll(Poll what, bool carrier) {
        carrier_lost_ = !carrier;
        return empty_poll(what);
    }
    // The look asked for is done; what it brought was reported meanwhile.
    IdleAction after_look();
    // The machine waited (here or on its own): the program has taken what it
    // was handed, and the host holds nothing a look would find that the wait
    // did not wake for.
    void waited() {
        polls_seen_ = 0;
        looked_ = false;
        unread_bytes_ = 0;
        quiet_ = true;
    }

private:
    enum class Look : uint8_t { none, first, second };
    IdleAction decide_poll(Poll what);
    IdleAction decide();

    uint32_t polls_seen_ = 0;  // kinds of empty poll since the last activity or wait
    uint32_t seen_before_look_ = 0;
    int64_t unread_bytes_ = 0;
    Poll poll_ = Poll::keyboard;  // the poll being decided
    Look look_ = Look::none;      // the look under way
    bool carrier_lost_ = false;
    bool looked_ = false;  // since the last wait
    // Nothing was done since the last wait or fruitless look.
    bool quiet_ = false;
    bool came_ = false;  // activity during the look under way
};

}  // namespace pc
