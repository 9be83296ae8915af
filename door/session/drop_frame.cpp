// What every drop-file reader shares: naming, finding and opening the file,
// and the record fields a format names.
#include <cstdlib>
#include <cstring>

#include "door/session/door.h"
#include "door/session/kit.h"
#include "door/session/readers.h"
#include "pc/models/dos/files.h"

namespace kit {

DropComm drop_comm;

void open_drop_file(const char* name, const char* mode) {
    // drop_path holds at most 80 characters and the names are short, so the
    // full name always fits.
    std::snprintf(file_name, sizeof file_name, "%s%s", DoorSession.drop_path, name);
    if (!file_exists(file_name)) fatal("\xfe ERROR: %s not found!\a\a\n", file_name);
    drop_file = pc::dos::fopen(file_name, mode);
    if (!drop_file) fatal("\xfe ERROR opening file: %s!\a\a\n", file_name);
}

char (&text_field(Field f))[81] {
    DoorSessionData& s = DoorSession;
    switch (f) {
        case Field::user_name: return s.user_name;
        case Field::alias: return s.alias;
        case Field::location: return s.location;
        case Field::phone: return s.phone;
        default: break;
    }
    std::abort();  // a format table names a number as text
}

int16_t& short_field(Field f) {
    DoorSessionData& s = DoorSession;
    switch (f) {
        case Field::security_level: return s.security_level;
        case Field::time_limit: return s.time_limit;
        case Field::ansi: return s.ansi;
        case Field::node: return s.node;
        case Field::com_port: return s.com_port;
        case Field::error_correcting: return s.error_correcting;
        default: break;
    }
    std::abort();  // a format table names text or baud as a 16-bit field
}

void store_number(Field f, int32_t value) {
    if (f == Field::baud)
        DoorSession.baud = value;
    else if (f == Field::comm_handle)
        drop_comm.handle = value;
    else
        short_field(f) = low16(value);
}

}  // namespace kit
