#pragma once
// The DOS services a machine answers with its interrupt functions.
namespace pc {
class Machine;
}

namespace pc::dos {

void install(Machine& m);
void install_locks(Machine& m);  // INT 21h 5Ch
void install_time(Machine& m);   // INT 21h 2Ah, 2Ch
void install_share(Machine& m);  // INT 2Fh AX=1000h

}  // namespace pc::dos
