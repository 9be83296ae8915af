/*
 * Turns CP437 console output into UTF-8 lines and hands each call's lines on in a single write.
 * Nothing is kept between calls, so a line split over two writes comes out as two lines.
 */
#include "pc/host/console/log_console.h"

#include <cstdint>

#include "pc/models/bios/cp437.h"

namespace pc {

std::string log_lines(const char* data, size_t size) {
    std::string text;
    std::string line;
    auto end_line = [&] {
        if (line.empty()) return;
        text += line;
        text += '\n';
        line.clear();
    };
    for (size_t i = 0; i < size; ++i) {
        auto ch = uint8_t(data[i]);
        if (ch == '\n') {
            end_line();
        } else if (ch >= 0x80) {
            // CP437 glyphs take at most three bytes in UTF-8, so four are enough.
            char buf[4];
            line.append(buf, utf8_encode(cp437_to_unicode[ch], buf));
        } else if (ch >= 0x20 && ch != 0x7F) {
            line += char(ch);
        } else if (ch == '\t') {
            line += '\t';
        }
    }
    end_line();
    return text;
}

void LogConsole::write(const char* data, size_t size) {
    // One write per message, so lines of several programs in one log never mix.
    std::string text = log_lines(data, size);
    if (!text.empty()) out_.write(text.data(), text.size());
}

}  // namespace pc
