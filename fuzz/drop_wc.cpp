// libFuzzer target: CALLINFO.BBS through read_wc_drop.
#include "drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::text_reader(kit::read_wc_drop, "CALLINFO.BBS", data, size);
}
