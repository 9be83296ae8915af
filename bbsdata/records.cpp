/*
 * Clears the tail of a flag field bit by bit.
 */
#include "bbsdata/records.h"

void clear_flag_bits(uint8_t* field, int16_t first, int16_t length) {
    if (first < 0) return;
    // With first 75 and length 10, only the top five bits of byte 9 are cleared.
    for (int32_t k = first; k < int32_t{length} * 8; ++k)
        field[k / 8] = uint8_t(field[k / 8] & ~(1u << (k % 8)));
}
