#include "pc/services.h"

#include "pc/bios/keyboard.h"
#include "pc/bios/video.h"
#include "pc/devices/hardware.h"
#include "pc/dos/install.h"
#include "pc/dos/multitasker.h"
#include "pc/dos/process.h"
#include "pc/dos/vectors.h"
#include "pc/machine.h"

namespace pc {

// One line per part of the PC; each part registers its interrupt functions,
// ports and hooks on the machine.
void install_services(Machine& m) {
    dos::install(m);
    dos::install_process(m);
    install_video(m);
    install_keyboard(m);
    install_multitasker(m);
    dos::install_vectors(m);
    devices::install_hardware(m);
}

}  // namespace pc
