#pragma once
// The caller's screen under the name the lock page's tests read it by.
#include "support/caller_screen.h"

namespace test {

using VtermPage = CallerScreen;

}  // namespace test
