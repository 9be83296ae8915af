// libFuzzer target: DOOR.SYS through read_gap_drop.
#include "drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::text_reader(kit::read_gap_drop, "DOOR.SYS", data, size);
}
