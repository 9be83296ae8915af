#pragma once
// The BIOS, DOS and device models a new machine starts with.
namespace pc {
class Machine;
// Fits them to m; each part registers its interrupt functions, ports and pump.
void fit_models(Machine& m);
}  // namespace pc
