// The one reader of the text drop files: lines in DOS text mode, each field
// stored as soon as its line is read, as the format's table says.
#include <cstring>
#include <iterator>

#include "door/session/door.h"
#include "door/session/kit.h"
#include "door/session/readers.h"

namespace kit {

namespace {

bool equal(const char* line, const char* text) { return std::strcmp(line, text) == 0; }

// `held` keeps the first part of a name until its second part is read.
void store_line(const DropLine& d, const char* line, char (&held)[81]) {
    switch (d.kind) {
        case LineKind::text: store_text(text_field(d.field), line); return;
        case LineKind::number:
            store_number(d.field, std::strlen(line) > d.cut ? number(line + d.cut) : 0);
            return;
        case LineKind::equals: short_field(d.field) = equal(line, d.match) ? 1 : 0; return;
        case LineKind::set_if_equals:
            if (equal(line, d.match)) short_field(d.field) = 1;
            return;
        case LineKind::name_first: store_text(held, line); return;
        case LineKind::name_last: {
            // Joined by one blank and cut to the field.
            if (std::strlen(held) < size_t(door_text_max)) append_char(held, ' ');
            size_t used = std::strlen(held);
            std::strncat(held, line, size_t(door_text_max) - used);
            store_text(text_field(d.field), held);
            return;
        }
        case LineKind::speed_code: {
            int32_t code = number(line);
            if (code >= 0 && code < int32_t(std::size(wc_speeds)))
                store_number(d.field, wc_speeds[code]);
            return;
        }
        case LineKind::seconds:
            // Divided in 32 bits: more than 32767 s left must not read as
            // already expired; the minutes then keep their low 16 bits.
            store_number(d.field, low16(number(line) / 60));
            return;
        case LineKind::speed_unless_local:
            store_number(d.field, DoorSession.com_port == 0 ? 0 : number(line));
            return;
        case LineKind::comm_type:
            // Whatever the kind, the caller's line is the one port there is.
            drop_comm.type = number(line);
            short_field(d.field) = drop_comm.type == 0 ? 0 : 1;
            return;
        case LineKind::from_one: short_field(d.field) = number(line) >= 1 ? 1 : 0; return;
    }
}

}  // namespace

void read_text_drop(const TextFormat& format) {
    open_drop_file(format.file, "rt");
    char held[door_text_max + 1] = {};
    const DropLine* next = format.lines;
    const DropLine* end = format.lines + format.count;
    const int16_t last = end[-1].line;
    for (int16_t n = 1; n <= last; ++n) {
        const char* line = read_drop_line();
        for (; next != end && next->line == n; ++next) store_line(*next, line, held);
    }
    if (format.alias_is_name) store_text(DoorSession.alias, DoorSession.user_name);
    close_drop_file();
}

}  // namespace kit
