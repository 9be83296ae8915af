// The local ANSI interpreter on arbitrary door output. The bytes go once
// through local_ansi_putc one at a time and once through local_ansi_puts in
// pieces the input chooses; both ways the cursor stays in rows 1-23, columns
// 1-80, rows 24-25 keep what they held (but for the status line's repair when
// the cursor starts there), and the two screens come out the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/io/ansi.h"
#include "door/io/screen.h"
#include "support/test_machine.h"

namespace {

constexpr int screen_bytes = 25 * 80 * 2;
constexpr int status_bytes = 2 * 80 * 2;

struct Outcome {
    std::vector<uint8_t> screen = std::vector<uint8_t>(screen_bytes);
    int row = 0, col = 0, fg = 0, bg = 0;
    std::string console;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "ansi fuzz: %s\n", what);
    std::abort();
}

// Whatever the last input left half read or saved, the window starts the same.
void reset_interpreter() {
    local_ansi_putc('x');
    local_ansi_puts("\x1b[0m\x1b[H\x1b[s\x0c");
    screen_fill(24, 1, 25, 80, '=', 0x70);
}

// Checks after each call. A cursor that starts below the window is put back
// by the first call, which repairs the status line: that call may write them.
struct Watch {
    std::vector<uint8_t> status = std::vector<uint8_t>(status_bytes);
    bool first_repairs = false;
    void begin(bool starts_below) {
        first_repairs = starts_below;
        screen_save(24, 1, 25, 80, status.data());
    }
    void after_call() {
        int row = cursor_row(), col = cursor_col();
        if (row < 1 || row > 23 || col < 1 || col > 80) fail("cursor left the window");
        if (first_repairs) {
            first_repairs = false;
            screen_save(24, 1, 25, 80, status.data());
            return;
        }
        std::vector<uint8_t> now(status_bytes);
        screen_save(24, 1, 25, 80, now.data());
        if (now != status) fail("the status rows were written");
    }
};

// split == nullptr: one putc per byte; else puts of the pieces split gives.
Outcome run(int start_row, int start_col, const uint8_t* data, size_t size, const uint8_t* split,
            size_t split_size) {
    // One machine for the whole run: building one per input is most of the time.
    static test::TestMachine tm;
    static bool screen_ready = (screen_init(), true);
    (void)screen_ready;
    reset_interpreter();
    cursor_move(start_row, start_col);
    Watch watch;
    watch.begin(start_row > 23);
    tm.console.output.clear();
    if (!split) {
        for (size_t i = 0; i < size; ++i) {
            local_ansi_putc(data[i]);
            watch.after_call();
        }
    } else {
        size_t at = 0, k = 0;
        std::string piece;
        while (at < size) {
            size_t n = split_size ? 1 + split[k++ % split_size] % 97 : size;
            piece.assign(reinterpret_cast<const char*>(data + at), std::min(n, size - at));
            at += piece.size();
            // A NUL cannot be in a string: it goes alone.
            for (size_t from = 0; from <= piece.size();) {
                size_t nul = piece.find('\0', from);
                if (nul == std::string::npos) nul = piece.size();
                std::string part = piece.substr(from, nul - from);
                if (!part.empty()) {
                    local_ansi_puts(part.c_str());
                    watch.after_call();
                }
                if (nul < piece.size()) {
                    local_ansi_putc(0);
                    watch.after_call();
                }
                from = nul + 1;
            }
        }
    }
    Outcome o;
    screen_save(1, 1, 25, 80, o.screen.data());
    o.row = cursor_row();
    o.col = cursor_col();
    o.fg = local_ansi_fg();
    o.bg = local_ansi_bg();
    o.console = tm.console.output;
    return o;
}

}  // namespace

// Input: a byte (low nibble n: n bytes choosing the piece lengths follow;
// high nibble: where the cursor starts, the status rows included), the
// piece lengths, then the output.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int start = data[0] >> 4;
    int start_row = 1 + start * 24 / 15, start_col = 1 + start * 79 / 15;
    size_t split_size = std::min<size_t>(data[0] % 16, size - 1);
    const uint8_t* split = data + 1;
    const uint8_t* text = split + split_size;
    size_t text_size = size - 1 - split_size;

    Outcome one = run(start_row, start_col, text, text_size, nullptr, 0);
    Outcome pieces = run(start_row, start_col, text, text_size, split, split_size);
    if (one.screen != pieces.screen) fail("putc and puts drew different screens");
    if (one.row != pieces.row || one.col != pieces.col) fail("putc and puts left the cursor apart");
    if (one.fg != pieces.fg || one.bg != pieces.bg) fail("putc and puts left different colours");
    if (one.console != pieces.console) fail("putc and puts rang different bells");
    return 0;
}
