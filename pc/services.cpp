#include "pc/services.h"

#include "pc/dos/install.h"
#include "pc/machine.h"

namespace pc {

// One line per part of the PC; each part registers its interrupt functions,
// ports and hooks on the machine.
void install_services(Machine& m) {
    dos::install(m);
}

}  // namespace pc
