// The eight drop-file formats, one table each: the lines (or bytes) a reader
// uses and what each becomes. Lines not listed are read and dropped.
#include <iterator>

#include "door/session/door.h"
#include "door/session/readers.h"

namespace {

using kit::DropBytes;
using kit::DropLine;
using kit::Field;
using B = kit::ByteKind;
using L = kit::LineKind;

// clang-format off

// GAP: DOOR.SYS
constexpr DropLine door_sys[] = {
    {1, Field::com_port, L::number, 3},
    {2, Field::baud, L::speed_unless_local},
    {4, Field::node, L::number},
    {10, Field::user_name, L::text},
    {11, Field::location, L::text},
    {12, Field::phone, L::text},
    {15, Field::security_level, L::number},
    {19, Field::time_limit, L::number},
    {20, Field::ansi, L::equals, 0, "GR"},
    {36, Field::alias, L::text},
};

// RBBS: DORINFO1.DEF
constexpr DropLine dorinfo1_def[] = {
    {4, Field::com_port, L::number, 3},
    {5, Field::baud, L::number},
    {7, Field::user_name, L::name_first},
    {8, Field::user_name, L::name_last},
    {9, Field::location, L::text},
    {10, Field::ansi, L::equals, 0, "1"},
    {11, Field::security_level, L::number},
    {12, Field::time_limit, L::number},
};

// WC: CALLINFO.BBS
constexpr DropLine callinfo_bbs[] = {
    {1, Field::user_name, L::text},
    {2, Field::baud, L::speed_code},
    {3, Field::location, L::text},
    {4, Field::security_level, L::number},
    {5, Field::time_limit, L::number},
    {6, Field::ansi, L::equals, 0, "COLOR"},
    {17, Field::phone, L::text},
    {29, Field::com_port, L::number, 3},
    {33, Field::error_correcting, L::set_if_equals, 0, "MNP/ARQ Connection"},
    {35, Field::node, L::number},
};

// SF: SFDOORS.DAT
constexpr DropLine sfdoors_dat[] = {
    {2, Field::user_name, L::text},
    {5, Field::baud, L::number},
    {6, Field::com_port, L::number},
    {7, Field::time_limit, L::number},
    {10, Field::ansi, L::equals, 0, "TRUE"},
    {11, Field::security_level, L::number},
    {21, Field::error_correcting, L::set_if_equals, 0, "TRUE"},
    {24, Field::node, L::number},
};

// WWIV: CHAIN.TXT
constexpr DropLine chain_txt[] = {
    {2, Field::alias, L::text},
    {3, Field::user_name, L::text},
    {11, Field::security_level, L::number},
    {14, Field::ansi, L::equals, 0, "1"},
    {16, Field::time_limit, L::seconds},
    {20, Field::baud, L::number},
    {21, Field::com_port, L::number},
};

// TRIBBS: TRIBBS.SYS
constexpr DropLine tribbs_sys[] = {
    {2, Field::user_name, L::text},
    {4, Field::security_level, L::number},
    {6, Field::ansi, L::equals, 0, "Y"},
    {7, Field::time_limit, L::number},
    {8, Field::phone, L::text},
    {11, Field::node, L::number},
    {12, Field::com_port, L::number},
    {13, Field::baud, L::number},
    {16, Field::error_correcting, L::set_if_equals, 0, "Y"},
    {19, Field::alias, L::text},
};

// DOOR32: DOOR32.SYS. The BBS hands the caller's line over open and names it
// on lines 1 and 2; line 5 (the user record) and line 4 (the BBS) are not kept.
constexpr DropLine door32_sys[] = {
    {1, Field::com_port, L::comm_type},
    {2, Field::comm_handle, L::number},
    {3, Field::baud, L::speed_unless_local},
    {6, Field::user_name, L::text},
    {7, Field::alias, L::text},
    {8, Field::security_level, L::number},
    {9, Field::time_limit, L::number},
    {10, Field::ansi, L::from_one},
    {11, Field::node, L::number},
};

// PCB: record 0 is PCBOARD.SYS, record 1 the first user record of USERS.
// The rest of a user record (its password among them) is never looked at.
constexpr kit::DropRecord pcb_records[] = {{"PCBOARD.SYS", 128}, {"USERS", 400}};
constexpr DropBytes pcb_fields[] = {
    {0, 11, 1, Field::ansi, B::equals_y},
    {0, 18, 5, Field::baud, B::number_text},
    {0, 84, 25, Field::user_name, B::text},
    {0, 109, 2, Field::time_limit, B::int16_le},
    {0, 111, 1, Field::node, B::int8},
    {0, 125, 1, Field::com_port, B::digit},
    {1, 25, 24, Field::location, B::text},
    {1, 61, 13, Field::phone, B::text},
    {1, 107, 1, Field::security_level, B::uint8},
};

// clang-format on

constexpr kit::TextFormat text_format(const char* file, const auto& lines, bool alias_is_name) {
    return {file, lines, std::size(lines), alias_is_name};
}

constexpr bool is_text(Field f) {
    return f == Field::user_name || f == Field::alias || f == Field::location || f == Field::phone;
}

// 32 bits wide: baud, and the handle a drop file names.
constexpr bool is_wide(Field f) { return f == Field::baud || f == Field::comm_handle; }

// What each kind stores into: text, a 32-bit or a 16-bit field.
constexpr bool kind_fits(L kind, Field f) {
    switch (kind) {
        case L::text:
        case L::name_first:
        case L::name_last: return is_text(f);
        case L::speed_code:
        case L::speed_unless_local: return f == Field::baud;
        case L::number: return !is_text(f);
        case L::comm_type: return f == Field::com_port;
        default: return !is_text(f) && !is_wide(f);
    }
}
constexpr bool kind_fits(B kind, Field f) {
    switch (kind) {
        case B::text: return is_text(f);
        case B::number_text: return !is_text(f) && f != Field::comm_handle;
        default: return !is_text(f) && !is_wide(f);
    }
}

// Every table's lines ascend from 1, so one pass over the file reads them,
// and each kind names a field it can store into.
constexpr bool well_formed(const kit::TextFormat& f) {
    if (f.count == 0 || f.lines[0].line < 1) return false;
    for (size_t i = 0; i < f.count; ++i) {
        if (i > 0 && f.lines[i].line <= f.lines[i - 1].line) return false;
        if (!kind_fits(f.lines[i].kind, f.lines[i].field)) return false;
    }
    return true;
}

constexpr kit::TextFormat gap = text_format("DOOR.SYS", door_sys, false);
constexpr kit::TextFormat rbbs = text_format("DORINFO1.DEF", dorinfo1_def, true);
constexpr kit::TextFormat wc = text_format("CALLINFO.BBS", callinfo_bbs, true);
constexpr kit::TextFormat sf = text_format("SFDOORS.DAT", sfdoors_dat, true);
constexpr kit::TextFormat wwiv = text_format("CHAIN.TXT", chain_txt, false);
constexpr kit::TextFormat tribbs = text_format("TRIBBS.SYS", tribbs_sys, false);
constexpr kit::TextFormat door32 = text_format("DOOR32.SYS", door32_sys, false);
static_assert(well_formed(gap) && well_formed(rbbs) && well_formed(wc) && well_formed(sf) &&
              well_formed(wwiv) && well_formed(tribbs) && well_formed(door32));

constexpr kit::BinaryFormat pcb = {pcb_records, std::size(pcb_records), pcb_fields,
                                   std::size(pcb_fields), true};

// Every record fits the reader's storage, and every field lies inside its
// record, fits its text field and names a field its kind can store into.
constexpr bool fits(const kit::BinaryFormat& f) {
    if (f.record_count > kit::drop_records_max) return false;
    for (size_t i = 0; i < f.record_count; ++i)
        if (f.records[i].size > kit::drop_record_max) return false;
    for (size_t i = 0; i < f.count; ++i) {
        const DropBytes& d = f.fields[i];
        if (d.record >= f.record_count || d.offset + d.width > f.records[d.record].size)
            return false;
        if (d.width > door_text_max || !kind_fits(d.kind, d.field)) return false;
    }
    return true;
}
static_assert(fits(pcb));

}  // namespace

namespace kit {

void read_gap_drop() { kit::read_text_drop(gap); }
void read_rbbs_drop() { kit::read_text_drop(rbbs); }
void read_wc_drop() { kit::read_text_drop(wc); }
void read_sf_drop() { kit::read_text_drop(sf); }
void read_wwiv_drop() { kit::read_text_drop(wwiv); }
void read_tribbs_drop() { kit::read_text_drop(tribbs); }
void read_pcb_drop() { kit::read_binary_drop(pcb); }
void read_door32_drop() {
    kit::drop_comm = {};
    kit::read_text_drop(door32);
    kit::take_drop_comm_line();
}

const DropReader drop_readers[8] = {
    {"GAP", read_gap_drop},   {"PCB", read_pcb_drop},       {"SF", read_sf_drop},
    {"RBBS", read_rbbs_drop}, {"WC", read_wc_drop},         {"TRIBBS", read_tribbs_drop},
    {"WWIV", read_wwiv_drop}, {"DOOR32", read_door32_drop},
};

}  // namespace kit
