/*
 * Hands one machine to the installers for DOS, processes, video, keyboard, multitasker, interrupt
 * vectors and serial hardware in a fixed sequence; the machine must outlive the callbacks they
 * register.
 */
#include "pc/models/fit.h"

#include "pc/core/machine.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/bios/video.h"
#include "pc/models/devices/serial_hardware.h"
#include "pc/models/dos/install.h"
#include "pc/models/dos/multitasker.h"
#include "pc/models/dos/process.h"
#include "pc/models/dos/vectors.h"

namespace pc {

void fit_models(Machine& m) {
    dos::install(m);
    dos::install_process(m);
    install_video(m);
    install_keyboard(m);
    install_multitasker(m);
    dos::install_vectors(m);
    devices::install_serial(m);
}

}  // namespace pc
