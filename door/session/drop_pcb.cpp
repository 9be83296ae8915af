// The one reader of the binary drop files: each record read whole from the
// start of its file, then the fields taken from fixed offsets. Only the listed
// bytes are looked at, and the records are wiped once read.
#include <cstring>

#include "door/session/door.h"
#include "door/session/kit.h"
#include "door/session/readers.h"

namespace kit {

namespace {

void read_record(const DropRecord& r, uint8_t* record) {
    open_drop_file(r.file, "rb");
    size_t got = std::fread(record, 1, r.size, drop_file);
    close_drop_file();
    if (got != r.size) fatal("\xfe Error reading file: %s!\n\a\a", file_name);
}

// A blank-padded field appended byte by byte to an emptied text, up to a
// NUL byte, then trimmed.
void take_text(char* text, const uint8_t* bytes, size_t width) {
    text[0] = '\0';
    for (size_t i = 0; i < width && bytes[i] != 0; ++i) append_char(text, bytes[i]);
    trim_spaces(text);
}

void store_bytes(const DropBytes& d, const uint8_t* b) {
    switch (d.kind) {
        case ByteKind::text: take_text(text_field(d.field), b, d.width); return;
        case ByteKind::number_text:
            take_text(line_buf, b, d.width);
            store_number(d.field, number(line_buf));
            return;
        case ByteKind::equals_y: short_field(d.field) = b[0] == 'Y' ? 1 : 0; return;
        case ByteKind::int16_le:
            short_field(d.field) = int16_t(uint16_t(b[0] | (b[1] << 8)));
            return;
        case ByteKind::int8: short_field(d.field) = int8_t(b[0]); return;
        case ByteKind::digit: short_field(d.field) = int16_t(int8_t(b[0]) - '0'); return;
        case ByteKind::uint8: short_field(d.field) = b[0]; return;
    }
}

}  // namespace

void read_binary_drop(const BinaryFormat& format) {
    uint8_t records[drop_records_max][drop_record_max] = {};
    for (size_t i = 0; i < format.record_count; ++i) read_record(format.records[i], records[i]);
    for (size_t i = 0; i < format.count; ++i) {
        const DropBytes& d = format.fields[i];
        store_bytes(d, records[d.record] + d.offset);
    }
    if (format.alias_is_name) store_text(DoorSession.alias, DoorSession.user_name);
    std::memset(records, 0, sizeof records);
}

char* trim_spaces(char* text) {
    size_t lead = 0;
    while (text[lead] == ' ') ++lead;
    std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    size_t n = std::strlen(text);
    while (n > 1 && text[n - 1] == ' ') text[--n] = '\0';
    return text;
}

}  // namespace kit
