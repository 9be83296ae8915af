#include "pc/models/dos/multitasker.h"

#include "pc/core/machine.h"

namespace pc {

namespace {
// The letters "DESQ" in CX:DX of the DESQview date check.
constexpr uint16_t desq_cx = 0x4445;
constexpr uint16_t desq_dx = 0x5351;
constexpr uint8_t date_invalid = 0xFF;
constexpr uint8_t mpx_not_installed = 0x00;
constexpr uint8_t mpx_release_unsupported = 0x80;

struct DosVersion {
    uint8_t major = 0, minor = 0;
};

DosVersion dos_version(const Config& c) {
    // An OS/2 DOS session reports 20.xx.
    switch (c.multitasker) {
        case Multitasker::os2_20: return {20, 0};
        case Multitasker::os2_21: return {20, 10};
        default: return {uint8_t(c.dos_major), uint8_t(c.dos_minor)};
    }
}

bool windows_enhanced(Multitasker t) { return t == Multitasker::windows; }
bool releases_with_2f(Multitasker t) {
    return t == Multitasker::windows || t == Multitasker::os2_20 || t == Multitasker::os2_21;
}
}  // namespace

void install_multitasker(Machine& m) {
    // INT 21h AH=30h: DOS version, AL major, AH minor.
    m.set_function(0x21, 0x30, [&m](Regs& r) {
        DosVersion v = dos_version(m.config);
        r.h.al = v.major;
        r.h.ah = v.minor;
        r.x.bx = 0;
        r.x.cx = 0;
    });
    // INT 21h AH=2Bh: set date. The host clock is never set: DOS answers
    // "invalid"; only DESQview takes its own check and answers with its version.
    m.set_function(0x21, 0x2B, [&m](Regs& r) {
        if (m.config.multitasker == Multitasker::desqview && r.x.cx == desq_cx &&
            r.x.dx == desq_dx) {
            r.h.al = 0;
            r.x.bx = 0x0200;  // version 2.00
            return;
        }
        r.h.al = date_invalid;
    });
    // INT 2Fh AH=16h: AL=00h the Windows enhanced-mode check, AL=80h release
    // of the time slice (an idle point).
    m.set_function(0x2F, 0x16, [&m](Regs& r) {
        Multitasker t = m.config.multitasker;
        if (r.h.al == 0x00) {
            if (windows_enhanced(t)) {
                r.h.al = 3;
                r.h.ah = 10;  // 3.10
            } else {
                r.h.al = mpx_not_installed;
            }
        } else if (r.h.al == 0x80) {
            m.empty_poll(Poll::time_slice);
            r.h.al = releases_with_2f(t) ? 0x00 : mpx_release_unsupported;
        }
    });
    // INT 15h AH=10h: DESQview's calls; AL=00h gives up the time slice.
    m.set_function(0x15, 0x10, [&m](Regs& r) {
        if (m.config.multitasker != Multitasker::desqview) {
            r.x.flags |= flag::carry;
            r.h.ah = 0x86;  // function not supported
            if (r.h.al == 0x00) m.empty_poll(Poll::time_slice);
            return;
        }
        if (r.h.al == 0x00) m.empty_poll(Poll::time_slice);
    });
}

}  // namespace pc
