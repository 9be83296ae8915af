// The local ANSI interpreter: the door's output stream drawn in rows 1-23.
#include "door/io/ansi.h"

#include <cstring>

#include "door/io/ansi_fsm.h"
#include "door/io/screen.h"
#include "door/session/door.h"
#include "pc/pc.h"

namespace {

constexpr int window_rows = 23;
constexpr int window_cols = 80;
constexpr int blank_attr = 0x07;
constexpr int status_attr = 0x70;
// Parameters stop growing here: large enough for any screen, small enough
// that cursor arithmetic never overflows.
constexpr int param_limit = 9999;

AnsiState state = AnsiState::text;
int16_t seq_length = 0;
char seq[ansi_sequence_capacity] = {};
int16_t saved_row = 1;
int16_t saved_col = 1;
int16_t current_fg = 7;
int16_t current_bg = 0;

int current_attr() { return (current_bg << 4) | current_fg; }

int clamp(long v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : int(v); }

void scroll_window_up() {
    screen_move(2, 1, window_rows, window_cols, 1, 1);
    screen_fill(window_rows, 1, window_rows, window_cols, ' ', blank_attr);
}

void clear_window() {
    screen_fill(1, 1, window_rows, window_cols, ' ', blank_attr);
    cursor_move(1, 1);
}

// Output that went below the window (the status line's rows): scroll back
// into it and repair the status line.
void guard_window() {
    if (cursor_row() <= window_rows) return;
    scroll_window_up();
    screen_fill(24, 1, 25, window_cols, ' ', status_attr);
    cursor_move(window_rows, 1);
    door_status_line();
}

void move_cursor_to(long row, long col) {
    cursor_move(clamp(row, 1, window_rows), clamp(col, 1, window_cols));
}

// Decimal parameters of the held sequence, saturating at param_limit.
struct ParamReader {
    int pos = 2;  // after ESC [
    bool at_end() const { return pos >= seq_length; }
    bool at_separator() const { return !at_end() && seq[pos] == ';'; }
    bool at_digit() const { return !at_end() && seq[pos] >= '0' && seq[pos] <= '9'; }
    int number() {
        int v = 0;
        while (at_digit()) {
            v = v * 10 + (seq[pos++] - '0');
            if (v > param_limit) v = param_limit;
        }
        return v;
    }
};

// Sequences with no parameter.
void perform_bare(int final) {
    int row = cursor_row(), col = cursor_col();
    switch (final) {
        case 'A': move_cursor_to(row - 1, col); break;  // CUU
        case 'B': move_cursor_to(row + 1, col); break;  // CUD
        case 'C': move_cursor_to(row, col + 1); break;  // CUF
        case 'D': move_cursor_to(row, col - 1); break;  // CUB
        case 'H': case 'F': cursor_move(1, 1); break;   // CUP home
        case 'K':                                        // EL to the end of the row
            if (col <= window_cols) screen_fill(row, col, row, window_cols, ' ', blank_attr);
            break;
        case 's': saved_row = int16_t(row), saved_col = int16_t(col); break;
        case 'u': move_cursor_to(saved_row, saved_col); break;
        default: break;
    }
}

void perform_sgr() {
    ParamReader p;
    for (;;) {
        int attr = sgr_to_attr(current_attr(), p.number());
        current_bg = int16_t((attr >> 4) & 0x0F);
        current_fg = int16_t(attr & 0x0F);
        if (!p.at_separator()) break;
        ++p.pos;
    }
}

// Sequences with parameters.
void perform_params(int final) {
    ParamReader p;
    int n = p.number();
    long row = cursor_row(), col = cursor_col();
    switch (final) {
        case 'A': move_cursor_to(row - n, col); break;  // CUU
        case 'B': move_cursor_to(row + n, col); break;  // CUD
        case 'C': move_cursor_to(row, col + n); break;  // CUF
        case 'D': move_cursor_to(row, col - n); break;  // CUB
        case 'H': case 'F': {                            // CUP row;column
            int column = 1;
            if (p.at_separator()) {
                ++p.pos;
                if (!p.at_digit()) return;
                column = p.number();
            }
            move_cursor_to(n, column);
            break;
        }
        case 'J':  // ED, whole window only
            if (n == 2) clear_window();
            break;
        case 'm': perform_sgr(); break;  // SGR
        case 'n':                        // DSR 6 answers locally by going back
            if (n == 6) move_cursor_to(saved_row, saved_col);
            break;
        default: break;
    }
}

void tab() {
    do {
        local_tty_putc(' ');
    } while (cursor_col() % 8 != 1);
}

bool plain_byte(uint8_t ch) {
    return ansi_step(AnsiState::text, 0, ch).action == AnsiAction::draw;
}

// A run of plain bytes: the cursor is read once and put back once.
void draw_run(const uint8_t* text, size_t n) {
    guard_window();
    int row = cursor_row(), col = cursor_col();
    int attr = current_attr();
    for (size_t i = 0; i < n; ++i) {
        screen_put_cell(row, col, text[i], attr);
        if (col < window_cols) {
            ++col;
            continue;
        }
        col = 1;
        if (row >= window_rows) {
            scroll_window_up();
        } else {
            ++row;
        }
    }
    cursor_move(row, col);
}

}  // namespace

void local_tty_putc(int ch) {
    ch &= 0xFF;
    int row = cursor_row(), col = cursor_col();
    switch (ch) {
        case 8:
            if (col > 1) {
                cursor_move(row, col - 1);
            } else if (row > 1) {
                cursor_move(row - 1, window_cols);
            }
            return;
        case 10:
            if (row >= window_rows) {
                scroll_window_up();
                cursor_move(window_rows, col);
            } else {
                cursor_move(row + 1, col);
            }
            return;
        case 13:
            cursor_move(row, 1);
            return;
        default:
            screen_put_cell(row, col, ch, current_attr());
            if (col < window_cols) {
                cursor_move(row, col + 1);
            } else if (row >= window_rows) {
                scroll_window_up();
                cursor_move(window_rows, 1);
            } else {
                cursor_move(row + 1, 1);
            }
    }
}

void local_ansi_putc(int ch) {
    ch &= 0xFF;
    guard_window();
    AnsiStep step = ansi_step(state, seq_length, ch);
    state = step.next;
    switch (step.action) {
        case AnsiAction::store:
            seq[seq_length++] = char(ch);
            return;
        case AnsiAction::draw: local_tty_putc(ch); break;
        case AnsiAction::bell: pc::con_write("\a", 1); break;
        case AnsiAction::backspace: local_tty_putc(8); break;
        case AnsiAction::tab: tab(); break;
        case AnsiAction::newline:
            local_tty_putc(10);
            local_tty_putc(13);
            break;
        case AnsiAction::carriage_return: local_tty_putc(13); break;
        case AnsiAction::form_feed: clear_window(); break;
        case AnsiAction::draw_escape: local_tty_putc(27); return;
        case AnsiAction::draw_escape_and:
            local_tty_putc(27);
            local_tty_putc(ch);
            break;
        case AnsiAction::perform_bare: perform_bare(ch); break;
        case AnsiAction::perform_params: perform_params(ch); break;
        case AnsiAction::drop: break;
    }
    if (state == AnsiState::text) seq_length = 0;
}

void local_ansi_puts(const char* text) {
    if (!text) return;
    auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        if (state == AnsiState::text && plain_byte(*p)) {
            size_t n = 1;
            while (p[n] && plain_byte(p[n])) ++n;
            draw_run(p, n);
            p += n;
            continue;
        }
        local_ansi_putc(*p++);
    }
}

int sgr_to_attr(int a, int code) {
    // ANSI colour numbers to IBM colour bits.
    static constexpr uint8_t fg_table[8] = {0x00, 0x04, 0x02, 0x06, 0x01, 0x05, 0x03, 0x07};
    static constexpr uint8_t bg_table[8] = {0x00, 0x40, 0x20, 0x60, 0x10, 0x50, 0x30, 0x70};
    if (code == 0) return 0x07;
    if (code == 1) return a | 0x08;
    if (code == 5) return a | 0x80;
    if (code >= 30 && code <= 37) return (a & 0xF8) | fg_table[code - 30];
    if (code >= 40 && code <= 47) return (a & 0x8F) | bg_table[code - 40];
    return a;
}

int local_ansi_fg() { return current_fg; }
int local_ansi_bg() { return current_bg; }
