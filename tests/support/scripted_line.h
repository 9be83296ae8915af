#pragma once
// A caller line on a scripted wire (scripted_transport.h), behind COM1-COM4
// or the FOSSIL of a machine.
#include <memory>

#include "pc/core/machine.h"
#include "support/scripted_transport.h"

namespace test {

// Puts a scripted line behind COM1-COM4 (index 0-3) or the FOSSIL.
std::shared_ptr<ScriptedWire> attach_scripted_com(pc::Machine& m, int index, bool telnet = false);
std::shared_ptr<ScriptedWire> attach_scripted_fossil(pc::Machine& m, bool telnet = false);

}  // namespace test
