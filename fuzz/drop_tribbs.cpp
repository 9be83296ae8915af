// libFuzzer target: TRIBBS.SYS through read_tribbs_drop.
#include "drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::text_reader(kit::read_tribbs_drop, "TRIBBS.SYS", data, size);
}
