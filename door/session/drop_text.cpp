// The six text drop files, read line by line in DOS text mode. Each field is
// stored as soon as its line is read.
#include <cstring>

#include "door/session/door.h"
#include "door/session/kit.h"
#include "door/session/readers.h"

namespace {

using kit::low16;
using kit::number;
using kit::skip_lines;
using kit::store_text;

int16_t flag_equals(const char* line, const char* text) {
    return std::strcmp(line, text) == 0 ? 1 : 0;
}

// A flag that only a matching line sets.
void set_if_equals(int16_t& flag, const char* line, const char* text) {
    if (std::strcmp(line, text) == 0) flag = 1;
}

void finish() {
    kit::close_drop_file();
}

}  // namespace

// DOOR.SYS
void read_gap_drop() {
    kit::open_drop_file("DOOR.SYS", "rt");
    DoorSessionData& s = DoorSession;
    s.com_port = low16(kit::number_after_3(read_drop_line()));
    s.baud = number(read_drop_line());
    if (s.com_port == 0) s.baud = 0;
    skip_lines(1);
    s.node = low16(number(read_drop_line()));
    skip_lines(5);
    store_text(s.user_name, read_drop_line());
    store_text(s.location, read_drop_line());
    store_text(s.phone, read_drop_line());
    skip_lines(2);
    s.security_level = low16(number(read_drop_line()));
    skip_lines(3);
    s.time_limit = low16(number(read_drop_line()));
    s.ansi = flag_equals(read_drop_line(), "GR");
    skip_lines(15);
    store_text(s.alias, read_drop_line());
    finish();
}

// DORINFO1.DEF
void read_rbbs_drop() {
    kit::open_drop_file("DORINFO1.DEF", "rt");
    DoorSessionData& s = DoorSession;
    skip_lines(3);
    s.com_port = low16(kit::number_after_3(read_drop_line()));
    s.baud = number(read_drop_line());
    skip_lines(1);
    // First and last name on two lines, joined by one blank; cut to the field.
    char name[door_text_max + 1] = {};
    store_text(name, read_drop_line());
    if (std::strlen(name) < size_t(door_text_max)) append_char(name, ' ');
    size_t used = std::strlen(name);
    std::strncat(name, read_drop_line(), size_t(door_text_max) - used);
    store_text(s.user_name, name);
    store_text(s.location, read_drop_line());
    s.ansi = flag_equals(read_drop_line(), "1");
    s.security_level = low16(number(read_drop_line()));
    s.time_limit = low16(number(read_drop_line()));
    store_text(s.alias, s.user_name);
    finish();
}

// CALLINFO.BBS
void read_wc_drop() {
    kit::open_drop_file("CALLINFO.BBS", "rt");
    DoorSessionData& s = DoorSession;
    store_text(s.user_name, read_drop_line());
    // Speed codes 0-5; code 0 is 2400, and 5 is a local session.
    constexpr int32_t speeds[] = {2400, 300, 1200, 9600, 19200, 0};
    int32_t code = number(read_drop_line());
    if (code >= 0 && code <= 5) s.baud = speeds[code];
    store_text(s.location, read_drop_line());
    s.security_level = low16(number(read_drop_line()));
    s.time_limit = low16(number(read_drop_line()));
    s.ansi = flag_equals(read_drop_line(), "COLOR");
    skip_lines(10);
    store_text(s.phone, read_drop_line());
    skip_lines(11);
    s.com_port = low16(kit::number_after_3(read_drop_line()));
    skip_lines(3);
    set_if_equals(s.error_correcting, read_drop_line(), "MNP/ARQ Connection");
    skip_lines(1);
    s.node = low16(number(read_drop_line()));
    store_text(s.alias, s.user_name);
    finish();
}

// SFDOORS.DAT
void read_sf_drop() {
    kit::open_drop_file("SFDOORS.DAT", "rt");
    DoorSessionData& s = DoorSession;
    skip_lines(1);
    store_text(s.user_name, read_drop_line());
    skip_lines(2);
    s.baud = number(read_drop_line());
    s.com_port = low16(number(read_drop_line()));
    s.time_limit = low16(number(read_drop_line()));
    skip_lines(2);
    s.ansi = flag_equals(read_drop_line(), "TRUE");
    s.security_level = low16(number(read_drop_line()));
    skip_lines(9);
    set_if_equals(s.error_correcting, read_drop_line(), "TRUE");
    skip_lines(2);
    s.node = low16(number(read_drop_line()));
    store_text(s.alias, s.user_name);
    finish();
}

// CHAIN.TXT
void read_wwiv_drop() {
    kit::open_drop_file("CHAIN.TXT", "rt");
    DoorSessionData& s = DoorSession;
    skip_lines(1);
    store_text(s.alias, read_drop_line());
    store_text(s.user_name, read_drop_line());
    skip_lines(7);
    s.security_level = low16(number(read_drop_line()));
    skip_lines(2);
    s.ansi = flag_equals(read_drop_line(), "1");
    skip_lines(1);
    // Seconds left; divided in 32 bits, so more than 32767 s is not a
    // negative time.
    s.time_limit = low16(number(read_drop_line()) / 60);
    skip_lines(3);
    s.baud = number(read_drop_line());
    s.com_port = low16(number(read_drop_line()));
    finish();
}

// TRIBBS.SYS
void read_tribbs_drop() {
    kit::open_drop_file("TRIBBS.SYS", "rt");
    DoorSessionData& s = DoorSession;
    skip_lines(1);
    store_text(s.user_name, read_drop_line());
    skip_lines(1);
    s.security_level = low16(number(read_drop_line()));
    skip_lines(1);
    s.ansi = flag_equals(read_drop_line(), "Y");
    s.time_limit = low16(number(read_drop_line()));
    store_text(s.phone, read_drop_line());
    skip_lines(2);
    s.node = low16(number(read_drop_line()));
    s.com_port = low16(number(read_drop_line()));
    s.baud = number(read_drop_line());
    skip_lines(2);
    set_if_equals(s.error_correcting, read_drop_line(), "Y");
    skip_lines(2);
    store_text(s.alias, read_drop_line());
    finish();
}
