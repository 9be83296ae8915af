// The session clock: whole minutes since door_init started the session.
#include "door/session/door.h"
#include "door/session/kit.h"

namespace {
constexpr int32_t seconds_per_day = 86400;
}

int16_t door_minutes_on() {
    int32_t start = int32_t(DoorSession.logon_hour) * 3600 +
                    int32_t(DoorSession.logon_minute) * 60 + int32_t(DoorSession.logon_second);
    int32_t now = kit::seconds_of_day();
    // One midnight is allowed for.
    if (now < start) now += seconds_per_day;
    return int16_t((now - start) / 60);
}

int16_t door_time_left() { return int16_t(DoorSession.time_limit - door_minutes_on()); }
