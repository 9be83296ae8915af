#include "pc/host/console/shown_text.h"

#include <cstdint>

#include "pc/host/console/headless_console.h"

namespace pc {

std::string shown_text(const std::string& text) {
    std::string out;
    for (char c : text) out += (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) ? '?' : c;
    // Every byte 80h-FFh is a CP437 glyph, so no C1 control survives.
    return terminal_text(out.data(), out.size());
}

std::string shown_lines(const std::string& text) {
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        out += shown_text(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

}  // namespace pc
