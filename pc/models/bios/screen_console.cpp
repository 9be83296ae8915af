/*
 * Implements console output and line input on the emulated screen and key queue. Both go through
 * the video teletype, so echo and program output share one cursor.
 */
#include "pc/models/bios/screen_console.h"

#include "pc/core/machine.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/bios/video.h"

namespace pc {

void ScreenConsole::write(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        uint8_t ch = uint8_t(data[i]);
        // A line feed is a new line on the CON device.
        if (ch == '\n') video_.teletype('\r');
        video_.teletype(ch);
        if (ch != '\a') recent_ += char(ch);
    }
    // Trimmed from the front, so the newest output survives.
    if (recent_.size() > tail_bytes) recent_.erase(0, recent_.size() - tail_bytes);
}

// size includes the terminating NUL: with 4, three characters fit and further ones are ignored,
// while Enter and backspace still work. On false, buf is not terminated.
bool ScreenConsole::read_line(char* buf, size_t size) {
    if (size == 0) return false;
    recent_.clear();
    size_t n = 0;
    for (;;) {
        m_.entry_point();
        while (keys_.empty()) {
            // Checked only once the queue is empty, so keys already queued are still read.
            if (input_closed) return false;
            m_.idle();
        }
        uint16_t key = keys_.pop();
        uint8_t ch = uint8_t(key & 0xFF);
        if (ch == '\r') break;
        if (ch == '\b') {
            if (n == 0) continue;
            --n;
            video_.teletype('\b');
            video_.teletype(' ');
            video_.teletype('\b');
            continue;
        }
        // Keys without a character, and ESC, edit nothing here.
        if (ch == 0 || ch == 27 || n + 1 >= size) continue;
        buf[n++] = char(ch);
        video_.teletype(ch);
    }
    buf[n] = '\0';
    video_.teletype('\r');
    video_.teletype('\n');
    return true;
}

}  // namespace pc
