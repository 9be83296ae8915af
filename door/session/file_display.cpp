// A text or ANSI file to the caller and the local screen, with a more prompt
// every 22 lines.
#include "door/session/file_display.h"

#include <cstdio>
#include <cstring>

#include "door/io/output.h"
#include "door/io/screen.h"
#include "door/io/serial.h"
#include "door/session/door.h"
#include "pc/models/dos/files.h"

namespace {

constexpr int page_lines = 22;

struct MorePrompt {
    const char* prompt;
    const char* eraser;
};
constexpr MorePrompt plain_prompt{"<N>onstop or <ENTER> for more? ",
                                  "\r                               \r"};
constexpr MorePrompt stop_prompt{"<S>top, <N>onstop or <ENTER> for more? ",
                                 "\r                                       \r"};

// Key values above 255 (local function keys) pass unchanged.
int upper(int key) { return (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key; }

enum class PromptAnswer { more, nonstop, stop };

PromptAnswer ask_more(const MorePrompt& p, bool stoppable) {
    door_puts(p.prompt);
    for (;;) {
        int key = upper(door_get_key());
        if (key == 13) return PromptAnswer::more;
        if (key == 'N') return PromptAnswer::nonstop;
        if (stoppable && key == 'S') return PromptAnswer::stop;
    }
}

// The stoppable display looks for a key after every character.
void display_stoppable(FILE* f) {
    const MorePrompt& p = stop_prompt;
    int lines = 0;
    bool nonstop = false;
    for (;;) {
        // A read error ends the display like the end of the file.
        int ch = std::fgetc(f);
        if (ch != EOF) door_putc(ch);
        if (door_key_waiting()) {
            if (door_get_key() == ' ') {
                door_putc('\n');
                door_set_color(7, 0);
                break;
            }
        }
        if (ch == EOF) break;
        if (ch != '\n' || nonstop || ++lines < page_lines) continue;
        lines = 0;
        PromptAnswer a = ask_more(p, true);
        door_puts(p.eraser);
        if (a == PromptAnswer::stop) break;
        if (a == PromptAnswer::nonstop) nonstop = true;
    }
}

// The plain display reads no key but at the prompt: the text goes out a
// line at a time, and after nonstop in whole blocks.
void display_paged(FILE* f) {
    const MorePrompt& p = plain_prompt;
    char block[32768];
    int lines = 0;
    bool nonstop = false;
    // A read error ends the display like the end of the file.
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
        for (size_t at = 0; at < n;) {
            size_t len = n - at;
            const void* lf = nonstop ? nullptr : std::memchr(block + at, '\n', len);
            if (lf) len = size_t(static_cast<const char*>(lf) - (block + at)) + 1;
            door_write(block + at, int(len));
            at += len;
            if (!lf || ++lines < page_lines) continue;
            lines = 0;
            PromptAnswer a = ask_more(p, false);
            door_puts(p.eraser);
            if (a == PromptAnswer::nonstop) nonstop = true;
        }
    }
}

void display(const char* name, bool stoppable) {
    FILE* f = pc::dos::fopen(name, "rt");
    if (!f) return;
    if (stoppable) {
        display_stoppable(f);
    } else {
        display_paged(f);
    }
    std::fclose(f);
}

}  // namespace

void door_display_file(const char* name) { display(name, false); }
void door_display_file_stoppable(const char* name) { display(name, true); }

int door_key_waiting() {
    if (key_pressed()) return 1;
    if (!kit::session_is_remote()) return 0;
    return com_char_ready();
}
