#pragma once
// DOORS.TMP record 1 as a pass leaves it: return code 5 at offset 8 (a 16-bit
// field), flag bits 11-79 of the ten bytes at offset 32 cleared.
#include <cstddef>
#include <string>

namespace test {

inline std::string passed_door_record(std::string record) {
    record[8] = 5;
    record[9] = 0;
    record[33] = char(record[33] & 0x07);
    for (size_t i = 34; i < 42; ++i) record[i] = 0;
    return record;
}

}  // namespace test
