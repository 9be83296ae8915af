// libFuzzer target: CHAIN.TXT through read_wwiv_drop.
#include "drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::text_reader(kit::read_wwiv_drop, "CHAIN.TXT", data, size);
}
