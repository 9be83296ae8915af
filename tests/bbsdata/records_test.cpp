/*
 * Checks the raw-byte side of the records: the USERSDATA counters, read from four bytes at fixed
 * offsets, and clear_flag_bits, which zeroes a field from one bit to its end. Both tests walk a
 * table and name the failing case.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "bbsdata/records.h"

namespace {

TEST(Records, UserCountersAreLittleEndianSigned) {
    struct Case {
        const char* name;
        size_t at;
        int32_t (USERSDATA::*counter)() const;
        uint8_t b[4];
        int32_t value;
    } cases[] = {
        {"addend", 432, &USERSDATA::percent_addend, {0x02, 0x00, 0x00, 0x00}, 2},
        {"divisor -1", 436, &USERSDATA::percent_divisor, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {"divisor large", 436, &USERSDATA::percent_divisor, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {"posted",
         448,
         &USERSDATA::messages_posted,
         {0x15, 0x01, 0x00, 0x80},
         int32_t(0x80000115u)},
    };
    for (const auto& c : cases) {
        USERSDATA u;
        // Only the four bytes under test are set. The last case, 15 01 00 80, has its top bit in
        // the final byte, so it must come out negative.
        std::memcpy(u.bytes + c.at, c.b, 4);
        EXPECT_EQ((u.*c.counter)(), c.value) << "case=" << c.name;
    }
}

TEST(Records, ClearFlagBits) {
    struct Case {
        const char* name;
        int16_t first, length;
        uint8_t expect[10];
    } cases[] = {
        {"pass: from bit 11", 11, 10, {0xFF, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"from bit 0", 0, 10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"last bit only", 79, 10, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"first at the end", 80, 10, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"negative first", -1, 10, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"shorter field", 4, 1, {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        uint8_t field[10];
        std::memset(field, 0xFF, sizeof field);
        // Bits count from the low end of byte 0: first 11 is bit 3 of byte 1, which leaves 0x07
        // there. A first of -1 or 80 changes nothing, and length 1 spares bytes 1 to 9.
        clear_flag_bits(field, c.first, c.length);
        EXPECT_EQ(std::memcmp(field, c.expect, 10), 0) << "case=" << c.name;
    }
}

}  // namespace
