#pragma once
// The kit's one session record (mirwaykit/session.h): data only, so the I/O
// kit reads the caller's line, colour flag and port from it without knowing
// the session kit.
#include "mirwaykit/session.h"

namespace kit {

// A session with a caller on a line (baud not 0); a local session has none.
inline bool session_is_remote() { return DoorSession.baud != 0; }

// Redraws the status line after the I/O kit has written over or cleared it;
// the session kit sets it (nothing is redrawn while it is unset).
extern void (*status_line_repaint)();
inline void repaint_status_line() {
    if (status_line_repaint) status_line_repaint();
}

}  // namespace kit
