// libFuzzer target: DORINFO1.DEF through read_rbbs_drop.
#include "drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::text_reader(kit::read_rbbs_drop, "DORINFO1.DEF", data, size);
}
