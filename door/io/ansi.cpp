// The local ANSI interpreter: the door's output stream drawn in rows 1-23.
#include "door/io/ansi.h"

#include <algorithm>
#include <cstring>

#include "door/io/ansi_fsm.h"
#include "door/io/screen.h"
#include "door/io/session_record.h"
#include "pc/core/pc.h"

namespace {

constexpr int window_rows = 23;
constexpr int window_cols = 80;
constexpr int blank_attr = 0x07;
constexpr int status_attr = 0x70;
// Parameters stop growing here: large enough for any screen, small enough
// that cursor arithmetic never overflows.
constexpr int param_limit = 9999;
// Sequences up to this length are taken whole from a string.
constexpr int short_sequence = 64;

AnsiState state = AnsiState::text;
int16_t seq_length = 0;
char seq[ansi_sequence_capacity] = {};
int16_t saved_row = 1;
int16_t saved_col = 1;
int16_t current_fg = 7;
int16_t current_bg = 0;

int current_attr() { return (current_bg << 4) | current_fg; }

int clamp(long v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : int(v); }

// A long run is drawn into a held copy of the window's rows, kept as a ring
// so that a scroll moves no cells; the copy goes back to video memory once,
// at the run's end (or before a bell, which the CON device shows).
constexpr size_t hold_from_bytes = 256;
constexpr int row_bytes = window_cols * 2;
struct HeldWindow {
    bool on = false;
    int first = 0;  // ring slot of window row 1
    uint8_t rows[window_rows][row_bytes] = {};
    uint8_t* row(int r) {
        int slot = first + r - 1;
        return rows[slot >= window_rows ? slot - window_rows : slot];
    }
};
HeldWindow held;

void hold_window() {
    screen_save(1, 1, window_rows, window_cols, held.rows);
    held.first = 0;
    held.on = true;
}

void release_window() {
    if (!held.on) return;
    held.on = false;
    int top_rows = window_rows - held.first;
    screen_restore(1, 1, top_rows, window_cols, held.rows[held.first]);
    if (held.first > 0) screen_restore(top_rows + 1, 1, window_rows, window_cols, held.rows[0]);
}

// Cells left..80 of rows top..bottom, all one character and attribute.
void fill_to_edge(int top, int left, int bottom, int ch, int attr) {
    if (!held.on) {
        screen_fill(top, left, bottom, window_cols, ch, attr);
        return;
    }
    for (int r = top; r <= bottom; ++r) {
        uint8_t* cell = held.row(r) + (left - 1) * 2;
        for (int c = left; c <= window_cols; ++c, cell += 2) {
            cell[0] = uint8_t(ch);
            cell[1] = uint8_t(attr);
        }
    }
}

// One cell; a column past the edge draws nothing.
void put_cell(int row, int col, int ch, int attr) {
    if (!held.on) {
        screen_put_cell(row, col, ch, attr);
        return;
    }
    if (col < 1 || col > window_cols) return;
    uint8_t* cell = held.row(row) + (col - 1) * 2;
    cell[0] = uint8_t(ch);
    cell[1] = uint8_t(attr);
}

// count cells of one row from col (col + count - 1 <= 80).
void put_run(int row, int col, const uint8_t* chars, int count, int attr) {
    if (!held.on) {
        screen_put_run(row, col, chars, count, attr);
        return;
    }
    uint8_t* cell = held.row(row) + (col - 1) * 2;
    for (int i = 0; i < count; ++i, cell += 2) {
        cell[0] = chars[i];
        cell[1] = uint8_t(attr);
    }
}

void scroll_window_up() {
    if (held.on) {
        held.first = held.first + 1 == window_rows ? 0 : held.first + 1;
        fill_to_edge(window_rows, 1, window_rows, ' ', blank_attr);
        return;
    }
    screen_move(2, 1, window_rows, window_cols, 1, 1);
    screen_fill(window_rows, 1, window_rows, window_cols, ' ', blank_attr);
}

struct Pos {
    int row = 1, col = 1;
    bool operator==(const Pos&) const = default;
};

// The BIOS cursor, row and column in one call.
Pos read_cursor() {
    pc::Regs r{};
    r.h.ah = 0x03;
    pc::int86(0x10, &r, &r);
    return Pos{r.h.dh + 1, r.h.dl + 1};
}

// Output that went below the window (the status line's rows): scroll back
// into it and repair the status line.
Pos guard_window() {
    Pos p = read_cursor();
    if (p.row <= window_rows) return p;
    scroll_window_up();
    screen_fill(24, 1, 25, window_cols, ' ', status_attr);
    cursor_move(window_rows, 1);
    kit::repaint_status_line();
    return read_cursor();
}

Pos clear_window() {
    fill_to_edge(1, 1, window_rows, ' ', blank_attr);
    return Pos{1, 1};
}

Pos clamped(long row, long col) {
    return Pos{clamp(row, 1, window_rows), clamp(col, 1, window_cols)};
}

// Decimal parameters of the held sequence, saturating at param_limit.
struct ParamReader {
    const char* at = seq + 2;  // after ESC [
    const char* end = seq + seq_length;
    ParamReader() = default;
    ParamReader(const char* from, const char* to) : at(from), end(to) {}
    bool at_separator() const { return at < end && *at == ';'; }
    bool at_digit() const { return at < end && *at >= '0' && *at <= '9'; }
    int number() {
        int v = 0;
        while (at_digit()) {
            v = v * 10 + (*at++ - '0');
            if (v > param_limit) v = param_limit;
        }
        return v;
    }
};

// The acting functions below take the cursor and return where it goes;
// their callers put it in the BIOS.

// Sequences with no parameter.
Pos perform_bare(int final, Pos p) {
    switch (final) {
        case 'A': return clamped(p.row - 1, p.col);  // CUU
        case 'B': return clamped(p.row + 1, p.col);  // CUD
        case 'C': return clamped(p.row, p.col + 1);  // CUF
        case 'D': return clamped(p.row, p.col - 1);  // CUB
        case 'H':
        case 'F': return Pos{1, 1};  // CUP home
        case 'K':                    // EL to the end of the row
            if (p.col <= window_cols) fill_to_edge(p.row, p.col, p.row, ' ', blank_attr);
            return p;
        case 's':
            saved_row = int16_t(p.row);
            saved_col = int16_t(p.col);
            return p;
        case 'u': return clamped(saved_row, saved_col);
        default: return p;
    }
}

void perform_sgr(ParamReader p) {
    int attr = current_attr();
    for (;;) {
        attr = kit::sgr_to_attr(attr, p.number());
        if (!p.at_separator()) break;
        ++p.at;
    }
    current_bg = int16_t((attr >> 4) & 0x0F);
    current_fg = int16_t(attr & 0x0F);
}

// Sequences with parameters; the arithmetic is wide, then clamped.
Pos perform_params(int final, Pos at, ParamReader p = {}) {
    const ParamReader all = p;
    long n = p.number();
    long row = at.row, col = at.col;
    switch (final) {
        case 'A': return clamped(row - n, col);  // CUU
        case 'B': return clamped(row + n, col);  // CUD
        case 'C': return clamped(row, col + n);  // CUF
        case 'D': return clamped(row, col - n);  // CUB
        case 'H':
        case 'F': {  // CUP row;column
            long column = 1;
            if (p.at_separator()) {
                ++p.at;
                if (!p.at_digit()) return at;
                column = p.number();
            }
            return clamped(n, column);
        }
        case 'J':  // ED, whole window only
            return n == 2 ? clear_window() : at;
        case 'm':  // SGR
            perform_sgr(all);
            return at;
        case 'n':  // DSR 6 answers locally by going back
            return n == 6 ? clamped(saved_row, saved_col) : at;
        default: return at;
    }
}

// Teletype output of one character at p.
Pos tty_put(int ch, Pos p) {
    int row = p.row, col = p.col;
    switch (ch) {
        case 8:
            if (col > 1) return Pos{row, col - 1};
            if (row > 1) return Pos{row - 1, window_cols};
            return p;
        case 10:
            if (row >= window_rows) {
                scroll_window_up();
                return Pos{window_rows, col};
            }
            return Pos{row + 1, col};
        case 13: return Pos{row, 1};
        default:
            put_cell(row, col, ch, current_attr());
            if (col < window_cols) return Pos{row, col + 1};
            if (row >= window_rows) {
                scroll_window_up();
                return Pos{window_rows, 1};
            }
            return Pos{row + 1, 1};
    }
}

Pos tab(Pos p) {
    do {
        p = tty_put(' ', p);
    } while (p.col % 8 != 1);
    return p;
}

// The bytes plain text draws as they are, from the transition function.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        for (int c = 0; c < 256; ++c)
            plain[c] = ansi_step(AnsiState::text, 0, c).action == AnsiAction::draw;
    }
};
constexpr PlainBytes plain_bytes;

bool plain_byte(uint8_t ch) { return plain_bytes.plain[ch]; }

// The length of the plain run at s: eight bytes at a time while none is
// below 0x20 or 0x7F (every other byte is plain), then byte by byte.
size_t plain_run(const uint8_t* s, const uint8_t* end) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    size_t n = 0;
    while (end - s - n >= 8) {
        uint64_t w;
        std::memcpy(&w, s + n, 8);
        uint64_t below_space = (w - 0x20 * ones) & ~w & highs;
        uint64_t x = w ^ (0x7F * ones);
        uint64_t del = (x - ones) & ~x & highs;
        if (below_space | del) break;
        n += 8;
    }
    while (s + n < end && plain_byte(s[n])) ++n;
    return n;
}

// A run of plain bytes, written a row's piece at a time.
Pos draw_run(const uint8_t* text, size_t n, Pos p) {
    int row = p.row, col = p.col;
    int attr = current_attr();
    while (n > 0) {
        int piece = 1;
        if (col <= window_cols) {
            piece = int(std::min<size_t>(n, size_t(window_cols + 1 - col)));
            put_run(row, col, text, piece, attr);
        }
        // A cursor past the edge (set so by others) loses one character to
        // the wrap, as teletype output does.
        text += piece;
        n -= size_t(piece);
        col += piece;
        if (col <= window_cols) break;
        col = 1;
        if (row >= window_rows) {
            scroll_window_up();
        } else {
            ++row;
        }
    }
    return Pos{row, col};
}

// One character through the state machine; p is the cursor, before and after.
void interpret(int ch, Pos& p) {
    AnsiStep step = ansi_step(state, seq_length, ch);
    state = step.next;
    switch (step.action) {
        case AnsiAction::store: seq[seq_length++] = char(ch); return;
        case AnsiAction::draw: p = tty_put(ch, p); break;
        case AnsiAction::bell: pc::con_write("\a", 1); break;
        case AnsiAction::backspace: p = tty_put(8, p); break;
        case AnsiAction::tab: p = tab(p); break;
        case AnsiAction::newline: p = tty_put(13, tty_put(10, p)); break;
        case AnsiAction::carriage_return: p = tty_put(13, p); break;
        case AnsiAction::form_feed: p = clear_window(); break;
        case AnsiAction::draw_escape: p = tty_put(27, p); break;
        case AnsiAction::draw_escape_and: p = tty_put(ch, tty_put(27, p)); break;
        case AnsiAction::perform_bare: p = perform_bare(ch, p); break;
        case AnsiAction::perform_params: p = perform_params(ch, p); break;
        case AnsiAction::drop: break;
    }
    if (state == AnsiState::text) seq_length = 0;
}

void put_cursor(Pos now, Pos was) {
    if (!(now == was)) cursor_move(now.row, now.col);
}

}  // namespace

void local_tty_putc(int ch) {
    Pos p = read_cursor();
    put_cursor(tty_put(ch & 0xFF, p), p);
}

void local_ansi_putc(int ch) {
    Pos was = guard_window();
    Pos p = was;
    interpret(ch & 0xFF, p);
    put_cursor(p, was);
}

void local_ansi_puts(const char* text) {
    if (text) local_ansi_write(text, std::strlen(text));
}

void local_ansi_write(const char* bytes, size_t count) {
    if (!bytes || count == 0) return;
    // One guard and one cursor read for the whole run: nothing else moves
    // the cursor meanwhile, and the interpreter keeps it in the window.
    Pos start = guard_window();
    Pos p = start;
    auto* s = reinterpret_cast<const uint8_t*>(bytes);
    const uint8_t* end = s + count;
    if (count >= hold_from_bytes && screen_writes_direct()) hold_window();
    while (s < end) {
        if (state == AnsiState::text && plain_byte(*s)) {
            size_t n = plain_run(s, end);
            p = draw_run(s, n, p);
            s += n;
            continue;
        }
        // A whole short CSI sequence in the run is read where it stands; the
        // SGR parameters are applied as they are scanned, the rest once the
        // final is known. Anything else goes through the state machine.
        if (state == AnsiState::text && s[0] == 27 && end - s > 2 && s[1] == '[') {
            const uint8_t* q = s + 2;
            const uint8_t* limit = std::min(end, s + short_sequence);
            int attr = current_attr();
            int value = 0;
            if (ansi_digit(*q)) {
                for (; q < limit; ++q) {
                    if (*q == ';') {
                        attr = kit::sgr_to_attr(attr, value);
                        value = 0;
                    } else if (ansi_digit(*q)) {
                        value = std::min(value * 10 + (*q - '0'), param_limit);
                    } else {
                        break;
                    }
                }
            }
            if (q < limit && q - s > 2 && *q == 'm') {  // SGR
                attr = kit::sgr_to_attr(attr, value);
                current_bg = int16_t((attr >> 4) & 0x0F);
                current_fg = int16_t(attr & 0x0F);
                s = q + 1;
                continue;
            }
            if (q < limit && q - s > 2 && ansi_params_final(*q)) {
                ParamReader params(reinterpret_cast<const char*>(s + 2),
                                   reinterpret_cast<const char*>(q));
                p = perform_params(*q, p, params);
                s = q + 1;
                continue;
            }
            if (q < limit && q - s == 2 && ansi_bare_final(*q)) {
                p = perform_bare(*q, p);
                s = q + 1;
                continue;
            }
            if (q < limit) {
                seq_length = int16_t(q - s);
                std::memcpy(seq, s, size_t(seq_length));
                state = seq_length > 2 ? AnsiState::params : AnsiState::bracket;
                s = q;
                interpret(*s++, p);
                continue;
            }
        }
        if (state == AnsiState::text && *s == 13) {  // CR
            p.col = 1;
            ++s;
            continue;
        }
        // The bell goes through the CON device, which writes at the cursor.
        if (state == AnsiState::text && *s == 7) {
            release_window();
            put_cursor(p, start);
            start = p;
        }
        interpret(*s++, p);
    }
    release_window();
    put_cursor(p, start);
}

int kit::sgr_to_attr(int a, int code) {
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
