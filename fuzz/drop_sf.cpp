// libFuzzer target: SFDOORS.DAT through read_sf_drop.
#include "drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::text_reader(kit::read_sf_drop, "SFDOORS.DAT", data, size);
}
