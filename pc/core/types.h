#pragma once
// The plain types a DOS program passes to the PC: far pointers, the registers
// of an interrupt call, handlers, and the time of day DOS reports.
#include <cstdint>

namespace pc {

struct FarPtr {
    uint16_t seg = 0;
    uint16_t off = 0;
    bool operator==(const FarPtr&) const = default;
};

struct WordRegs {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct ByteRegs {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union Regs {
    WordRegs x;
    ByteRegs h;
};
// Segment registers of an interrupt call that passes far pointers (int86x).
struct SegRegs {
    uint16_t es, cs, ss, ds;
};

// A hardware interrupt handler of the program (runs on an IRQ).
using Isr = void (*)();
// A handler on the run time's exit list.
using ExitHandler = void (*)();

// Local date and time as DOS reports it.
struct DosTime {
    int year = 0, month = 0, day = 0, weekday = 0;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// How the DOS program's end unwinds to the launcher (or the test) that ran it.
struct ProgramExit {
    int status = 0;
};

// A caller's line the program is handed already open, as a host descriptor:
// a connected socket (telnet), or a serial or pty line.
enum class HandedLine : uint8_t { socket, terminal };

// What a sysop listing the nodes sees of this one.
struct NodeStatus {
    char caller[81] = {};
    char line[9] = {};  // COM1-COM4, FOSSIL or local
    int minutes_left = 0;
};

}  // namespace pc
