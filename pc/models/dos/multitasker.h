#pragma once
// What the multitasker probes find: DOS version, the DESQview date check,
// the Windows enhanced-mode check, and the time-slice release calls, per
// Config::multitasker (plain DOS unless a test chooses otherwise).
namespace pc {
class Machine;
void install_multitasker(Machine& m);
}  // namespace pc
