// PCBOARD.SYS and USERS: two binary records read whole, then the fields taken
// from fixed offsets. Only the listed bytes are looked at: the rest of a user
// record (its password among them) is never copied, shown or logged.
#include <cstring>

#include "door/session/door.h"
#include "door/session/kit.h"
#include "door/session/readers.h"

namespace {

constexpr size_t pcboard_bytes = 128;
constexpr size_t users_bytes = 400;

// Offsets and widths of the fields in the two records.
namespace pcboard {
constexpr size_t graphics = 11, speed = 18, speed_len = 5, name = 84, name_len = 25;
constexpr size_t minutes = 109, node = 111, port = 125;
}  // namespace pcboard
namespace users {
constexpr size_t city = 25, city_len = 24, phone = 61, phone_len = 13, security = 107;
}  // namespace users

void read_record(const char* name, uint8_t* record, size_t size) {
    kit::open_drop_file(name, "rb");
    size_t got = std::fread(record, 1, size, drop_file);
    kit::close_drop_file();
    if (got != size) kit::fatal("\xfe Error reading file: %s!\n\a\a", file_name);
}

// A blank-padded field appended byte by byte to an emptied text, up to a
// NUL byte, then trimmed.
void take_field(char* text, const uint8_t* record, size_t offset, size_t width) {
    text[0] = '\0';
    for (size_t i = 0; i < width && record[offset + i] != 0; ++i)
        append_char(text, record[offset + i]);
    trim_spaces(text);
}

}  // namespace

char* trim_spaces(char* text) {
    size_t lead = 0;
    while (text[lead] == ' ') ++lead;
    std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    size_t n = std::strlen(text);
    while (n > 1 && text[n - 1] == ' ') text[--n] = '\0';
    return text;
}

void read_pcb_drop() {
    uint8_t p[pcboard_bytes] = {};
    uint8_t u[users_bytes] = {};
    read_record("PCBOARD.SYS", p, sizeof p);
    read_record("USERS", u, sizeof u);

    DoorSessionData& s = DoorSession;
    s.ansi = p[pcboard::graphics] == 'Y' ? 1 : 0;
    take_field(line_buf, p, pcboard::speed, pcboard::speed_len);
    s.baud = kit::number(line_buf);
    take_field(s.user_name, p, pcboard::name, pcboard::name_len);
    s.time_limit = int16_t(uint16_t(p[pcboard::minutes] | (p[pcboard::minutes + 1] << 8)));
    s.node = int8_t(p[pcboard::node]);
    s.com_port = int16_t(int8_t(p[pcboard::port]) - '0');
    take_field(s.location, u, users::city, users::city_len);
    take_field(s.phone, u, users::phone, users::phone_len);
    s.security_level = u[users::security];
    kit::store_text(s.alias, s.user_name);
    std::memset(u, 0, sizeof u);
}
