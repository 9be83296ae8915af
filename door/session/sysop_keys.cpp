// The sysop's function keys, read from the local keyboard only.
#include "door/io/screen.h"
#include "door/session/door.h"
#include "mirwaykit/keys.h"
#include "pc/core/pc.h"

namespace {

namespace key = door_key;

constexpr int minutes_per_press = 5;

}  // namespace

// Returns 0 for a key handled here, which sends door_get_key back to waiting. Ordinary keys and
// extended keys without a case are returned unchanged.
int door_sysop_key() {
    int k = key_read();
    if (k < key::extended) return k;
    switch (k) {
        case key::alt_d: door_dos_shell(); return 0;
        case key::f6:
            // With 4 minutes left this gives -1, and wait_for_input then ends the session.
            DoorSession.time_limit = int16_t(DoorSession.time_limit - minutes_per_press);
            door_status_line();
            return 0;
        case key::f7:
            DoorSession.time_limit = int16_t(DoorSession.time_limit + minutes_per_press);
            door_status_line();
            return 0;
        // Does not return, so control cannot fall into the chat case.
        case key::f9: pc::exit(0);
        case key::f10:
            // During a chat the key is swallowed, so chats never nest.
            if (DoorSession.in_chat == 0) door_chat();
            return 0;
        case key::home:
            DoorSession.status_help = DoorSession.status_help == 0 ? 1 : 0;
            door_status_line();
            return 0;
        default: return k;
    }
}
