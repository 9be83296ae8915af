#pragma once
// The BIOS, DOS and device models a new machine starts with.
namespace pc {
class Machine;
void install_services(Machine& m);
}  // namespace pc
