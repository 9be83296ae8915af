// When the lock ends: the call's start on DOOR.SYS line 44 plus the lock minutes,
// as HHMM, and the clock to compare it with.
#include <cstring>

#include "door/session/kit.h"
#include "lock/lock.h"
#include "lock/messages.h"
#include "pc/core/pc.h"

namespace lock {

namespace {
// A pair of characters converted as a text of its own.
int16_t number_at(const char* text, int at, int chars) {
    char part[3] = {};
    std::memcpy(part, text + at, size_t(chars));
    return kit::low16(kit::number(part));
}
}  // namespace

CallTime call_time_of(const char* line44) {
    // Positions past the end of a short line read as empty.
    char t[6] = {};
    std::strncpy(t, line44, sizeof t - 1);
    // "9:35": a one-digit hour without a leading zero or blank.
    if (t[1] == ':') return CallTime{number_at(t, 0, 1), number_at(t, 2, 2)};
    return CallTime{number_at(t, 0, 2), number_at(t, 3, 2)};
}

int32_t unlock_time_of(CallTime call, int16_t minutes) {
    int32_t total = int32_t(call.hour) * 60 + call.minute + minutes;
    int32_t hours = total >= 0 ? total / 60 : -((59 - total) / 60);
    return hours * 100 + (total - hours * 60);
}

int32_t clock_for_unlock(int16_t now, int16_t call) {
    // A clock below the call's start has passed midnight, whatever the unlock
    // time: comparing it as the next day keeps a longer lock from ever passing
    // a caller that a shorter one holds.
    if (now < call) return int32_t(now) + 2400;
    return now;
}

int32_t compute_unlock_time(int16_t minutes) {
    NumberedLine line = read_numbered_line(door_sys_path, 44, messages::call_time);
    CallTime call = call_time_of(line.text);
    call_hhmm = kit::low16(int32_t(call.hour) * 100 + call.minute);
    return unlock_time_of(call, minutes);
}

int16_t clock_hhmm() {
    // INT 21h AH=2Ch: get time, CH hour and CL minute.
    pc::Regs in{}, out{};
    in.h.ah = 0x2C;
    pc::int86(0x21, &in, &out);
    return int16_t(out.h.ch * 100 + out.h.cl);
}

}  // namespace lock
