#include "pc/models/dos/vectors.h"

#include "pc/core/machine.h"

namespace pc::dos {

void install_vectors(Machine& m) {
    Machine* mp = &m;
    // AH=25h: AL = interrupt, DS:DX = new handler.
    m.set_function(0x21, 0x25, [mp](Regs& r) {
        mp->cpu.set_vector(r.h.al, FarPtr{mp->cpu.sregs.ds, r.x.dx});
    });
    // AH=35h: AL = interrupt; the handler comes back in ES:BX.
    m.set_function(0x21, 0x35, [mp](Regs& r) {
        FarPtr v = mp->cpu.vector(r.h.al);
        mp->cpu.sregs.es = v.seg;
        r.x.bx = v.off;
    });
}

}  // namespace pc::dos
