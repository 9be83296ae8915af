// The session record, alive for the whole run.
#include "door/io/session_record.h"

DoorSessionData DoorSession = {};

void (*kit::status_line_repaint)() = nullptr;
