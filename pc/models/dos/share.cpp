#include "pc/core/machine.h"
#include "pc/models/dos/install.h"

namespace pc::dos {

namespace {
constexpr uint8_t installation_check = 0x00;
constexpr uint8_t installed = 0xFF;
}  // namespace

// INT 2Fh AX=1000h: SHARE installation check. Without SHARE, AL stays 00h
// (not installed).
void install_share(Machine& m) {
    const Config& config = m.config;
    m.set_function(0x2F, 0x10, [&config](Regs& r) {
        if (r.h.al == installation_check && config.share) r.h.al = installed;
    });
}

}  // namespace pc::dos
