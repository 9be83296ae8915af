#pragma once
// INT 21h 25h (set vector, DS:DX) and 35h (get vector, into ES:BX).
namespace pc {
class Machine;
}

namespace pc::dos {

void install_vectors(Machine& m);

}  // namespace pc::dos
