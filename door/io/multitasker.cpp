// Which multitasker the door runs under, and giving back the rest of a time
// slice in the key-wait loop.
#include "door/io/multitasker.h"

#include <cstdint>

#include "pc/core/pc.h"

namespace {

using pc::Regs;

enum : int16_t { none = 0, desqview = 1, windows = 2, os2_20 = 3, os2_21 = 4 };

int16_t multitasker = none;

Regs call(int intno, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r{};
    r.x.ax = ax;
    r.x.cx = cx;
    r.x.dx = dx;
    pc::int86(intno, &r, &r);
    return r;
}

// DOS rejects this date with AL = FFh; DESQview takes "DESQ" in CX:DX as its check.
bool find_desqview() { return call(0x21, 0x2B01, 0x4445, 0x5351).h.al != 0xFF; }

bool find_windows() {
    uint8_t al = call(0x2F, 0x1600).h.al;
    return al != 0x00 && al != 0x01 && al != 0x02 && al != 0x80;
}

// An OS/2 DOS session reports version 20.xx.
bool find_os2_20() {
    Regs r = call(0x21, 0x3000);
    return r.h.al >= 20 && r.h.ah < 10;
}

bool find_os2_21() {
    Regs r = call(0x21, 0x3000);
    return r.h.al >= 20 && r.h.ah >= 10;
}

void release_none() {}

void release_desqview() {
    call(0x15, 0x101A);  // to DESQview's stack
    call(0x15, 0x1000);  // give up the time slice
    call(0x15, 0x1025);  // back to ours
}

void release_windows() { call(0x2F, 0x1680); }

void release_os2_21() {
    // OS/2 2.1 steps over HLT followed by its idle signature; only reached
    // when that OS/2 was found.
    pc::enable();
    pc::halt_idle();
}

struct MultitaskerEntry {
    bool (*find)();
    void (*release)();
};

constexpr MultitaskerEntry multitaskers[] = {
    {nullptr, release_none},         {find_desqview, release_desqview},
    {find_windows, release_windows}, {find_os2_20, release_windows},
    {find_os2_21, release_os2_21},
};

}  // namespace

int kit::find_multitasker() {
    multitasker = none;
    for (int16_t i = desqview; i <= os2_21; ++i) {
        if (multitaskers[i].find()) {
            multitasker = i;
            return i;
        }
    }
    return none;
}

void kit::release_time_slice() { multitaskers[multitasker].release(); }
