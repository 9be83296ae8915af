#pragma once
// Records of the BBS data files. Each is the record's bytes as they lie in the
// file; the layouts are the BBS's, and the few fields the door uses are read
// and written at their byte offsets, little-endian, whatever the host's
// struct packing.
#include <cstddef>
#include <cstdint>

// Little-endian integers inside a record.
constexpr int32_t get_le32(const uint8_t* p) {
    return int32_t(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                   uint32_t{p[3]} << 24);
}
constexpr int16_t get_le16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
constexpr void put_le16(uint8_t* p, int16_t v) {
    p[0] = uint8_t(uint16_t(v));
    p[1] = uint8_t(uint16_t(v) >> 8);
}

// A record whose bytes the door keeps but does not interpret.
template <size_t N>
struct OpaqueRecord {
    uint8_t bytes[N]{};
};

struct SYSDAT1DATA : OpaqueRecord<4096> {};
struct SYSDAT2DATA : OpaqueRecord<256> {};
struct NODEDATA : OpaqueRecord<4096> {};
struct USERSINDEX : OpaqueRecord<65> {};
struct USERSSUPMESSAGES : OpaqueRecord<13> {};
struct USERSSUPFILES : OpaqueRecord<1> {};
struct MCONFDATA : OpaqueRecord<1024> {};
struct NETWORKDATA : OpaqueRecord<256> {};
struct MHDRDATA : OpaqueRecord<1024> {};
struct FAREADATA : OpaqueRecord<4096> {};
struct WHOSONDATA : OpaqueRecord<4096> {};
struct EVENTSDATA : OpaqueRecord<256> {};

// One user of MWORK\USERS.DAT; user n is record n. The door reads the three
// counters of the caller's percentage.
struct USERSDATA {
    static constexpr size_t percent_addend_at = 432;
    static constexpr size_t percent_divisor_at = 436;
    static constexpr size_t messages_posted_at = 448;
    uint8_t bytes[1024]{};

    int32_t percent_addend() const { return get_le32(bytes + percent_addend_at); }
    int32_t percent_divisor() const { return get_le32(bytes + percent_divisor_at); }
    int32_t messages_posted() const { return get_le32(bytes + messages_posted_at); }
};

// Record 1 of the node's NWORK\DOORS.TMP: how a door's end reaches the BBS.
struct DOORSTMPDATA {
    static constexpr size_t door_return_code_at = 8;
    static constexpr size_t door_flags_at = 32;
    static constexpr int16_t door_flags_bytes = 10;  // an 80-bit flag field
    uint8_t bytes[42]{};

    int16_t door_return_code() const { return get_le16(bytes + door_return_code_at); }
    void set_door_return_code(int16_t code) { put_le16(bytes + door_return_code_at, code); }
    uint8_t* door_flags() { return bytes + door_flags_at; }
    const uint8_t* door_flags() const { return bytes + door_flags_at; }
};

static_assert(sizeof(SYSDAT1DATA) == 4096 && sizeof(SYSDAT2DATA) == 256 &&
              sizeof(NODEDATA) == 4096 && sizeof(USERSDATA) == 1024 && sizeof(USERSINDEX) == 65 &&
              sizeof(USERSSUPMESSAGES) == 13 && sizeof(USERSSUPFILES) == 1 &&
              sizeof(MCONFDATA) == 1024 && sizeof(NETWORKDATA) == 256 && sizeof(MHDRDATA) == 1024 &&
              sizeof(FAREADATA) == 4096 && sizeof(DOORSTMPDATA) == 42 &&
              sizeof(WHOSONDATA) == 4096 && sizeof(EVENTSDATA) == 256);

// Clears bits first .. length*8-1 of a flag field (bit k is the bit of value
// 2^(k mod 8) in byte k div 8); bits below first keep their values. A negative
// first or a first at or past the end changes nothing.
void clear_flag_bits(uint8_t* field, int16_t first, int16_t length);
