// libFuzzer target: DOOR32.SYS through kit::read_door32_drop, the line it names
// taken (even handles) or refused (odd ones) by a stand-in that opens nothing.
#include <string>

#include "drop_fuzz.h"

namespace {

struct NoHostLines final : pc::HandedLines {
    bool takes(int port) const override { return port != 2; }
    bool take(pc::HandedLine, int fd, std::string& why) override {
        if (fd % 2 == 0) return true;
        why = "descriptor " + std::to_string(fd) + " is not open";
        return false;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NoHostLines handed;
    return fuzz::text_reader(kit::read_door32_drop, "DOOR32.SYS", data, size, &handed);
}
