// Door output: every character to the local screen and, with a caller on
// line, to the port; colour and cursor as ANSI sequences.
#include "door/io/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "door/io/ansi.h"
#include "door/io/serial.h"
#include "door/io/session_record.h"

namespace {

constexpr int printf_buffer_bytes = 1024;
// Door output goes out in runs of at most this many bytes; with each LF sent
// as LF CR a run needs twice as much room on the line.
constexpr int run_bytes = 16384;
// IBM colour number -> ANSI colour digit.
constexpr char ibm_to_ansi[] = "04261537";

// Sends raw to the caller and waits for a reply starting with `expected`.
int probe(const char* request, int expected) {
    while (com_carrier() && com_char_ready()) com_getc();
    com_send_string(request);
    int first = com_wait_char(DoorSession.baud >= 2400 ? 3 : 6);
    if (first != expected) return 0;
    while (com_carrier() && com_wait_char(1) != -1) {
    }
    return 1;
}

}  // namespace

char* kit::attr_to_sgr(int attr, char* buf) {
    char* p = buf;
    *p++ = 0x1B;
    *p++ = '[';
    *p++ = '0';
    if (attr & 0x80) {
        *p++ = ';';
        *p++ = '5';
    }
    if (attr & 0x08) {
        *p++ = ';';
        *p++ = '1';
    }
    *p++ = ';';
    *p++ = '3';
    *p++ = ibm_to_ansi[attr & 7];
    *p++ = ';';
    *p++ = '4';
    *p++ = ibm_to_ansi[(attr >> 4) & 7];
    *p++ = 'm';
    *p = '\0';
    return buf;
}

int door_putc(int ch) {
    local_ansi_putc(ch);
    if (!kit::session_is_remote()) return ch;
    if (!com_carrier()) return ch;
    if (ch == '\n') {
        com_putc('\n');
        com_putc('\r');
    } else {
        com_putc(ch);
    }
    return ch;
}

void door_write(const char* bytes, int count) {
    const bool remote = kit::session_is_remote();
    char line[2 * run_bytes];
    while (count > 0) {
        int n = count < run_bytes ? count : run_bytes;
        local_ansi_write(bytes, size_t(n));
        if (remote && com_carrier()) {
            // LF goes out as LF CR; the runs between are copied whole.
            char* out = line;
            for (const char *p = bytes, *end = bytes + n; p < end;) {
                auto* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
                const char* upto = lf ? lf + 1 : end;
                std::memcpy(out, p, size_t(upto - p));
                out += upto - p;
                if (lf) *out++ = '\r';
                p = upto;
            }
            com_send_block(line, int(out - line));
        }
        bytes += n;
        count -= n;
    }
}

void door_puts(const char* text) { door_write(text, int(std::strlen(text))); }

int door_printf(const char* format, ...) {
    std::unique_ptr<char[]> buf(new (std::nothrow) char[printf_buffer_bytes]);
    va_list ap;
    va_start(ap, format);
    int n = 0;
    // Too long a text is cut at the buffer's end, never written past it.
    if (buf) n = std::vsnprintf(buf.get(), printf_buffer_bytes, format, ap);
    va_end(ap);
    // The count is what went out: a cut text, or one stopped by a NUL, counts
    // only what door_write was given.
    if (!buf || n < 0) return 0;
    int sent = int(std::strlen(buf.get()));
    door_write(buf.get(), sent);
    return sent;
}

int door_set_color(int fg, int bg) {
    if (!DoorSession.ansi) return 0;
    char sgr[16];
    int attr = (fg | (bg << 4)) & 0xFF;
    local_ansi_puts(kit::attr_to_sgr(attr, sgr));
    if (kit::session_is_remote()) com_send_string(kit::attr_to_sgr(attr, sgr));
    return 0;
}

void door_clear_screen() {
    if (DoorSession.ansi) {
        door_printf("\x1b[2J");
    } else {
        door_putc(12);
    }
    kit::repaint_status_line();
}

void door_goto_xy(int x, int y) {
    if (DoorSession.ansi) door_printf("\x1b[%d;%dH", y, x);
}

int door_current_fg() { return local_ansi_fg(); }
int door_current_bg() { return local_ansi_bg(); }

void door_bell() {
    if (kit::session_is_remote()) com_putc(7);
}

int door_detect_ansi() {
    if (!kit::session_is_remote()) return 1;
    return probe("\x1b[6n\b \b\b \b\b \b\b \b", 27);
}

int door_detect_rip() {
    if (!kit::session_is_remote()) return 0;
    return probe("\x1b[!\b \b\b \b\b \b", 'R');
}
