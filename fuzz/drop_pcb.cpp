// libFuzzer target: PCBOARD.SYS and USERS through read_pcb_drop. The first
// input byte says how many of the rest (times two) go to PCBOARD.SYS.
#include "drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t split = std::min(size - 1, size_t(data[0]) * 2);
    const char* rest = reinterpret_cast<const char*>(data + 1);
    fuzz::drop_dir().write("PCBOARD.SYS", std::string(rest, split));
    fuzz::drop_dir().write("USERS", std::string(rest + split, size - 1 - split));
    fuzz::run_reader(kit::read_pcb_drop, "C:\\");
    return 0;
}
