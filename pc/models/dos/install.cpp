/*
 * Fits one machine with its lock, time and SHARE handlers.
 */
#include "pc/models/dos/install.h"

namespace pc::dos {

void install(Machine& m) {
    install_locks(m);
    install_time(m);
    install_share(m);
}

}  // namespace pc::dos
