/*
 * Drives a terminal through ncurses: opening checks TERM, starts a screen and sets up input and
 * colours, drawing sends the cells that changed, and reading turns typed keys into BIOS pairs for
 * the queue. Curses calls act on one global current screen, so drawing, reading, suspending,
 * resuming and closing select theirs with set_term first. The last_ fields remember what was
 * drawn, which lets an unchanged page cost no output. signal_restore is shared by the whole
 * process and holds what a signal handler needs to give the terminal back without curses.
 */
#include "pc/host/console/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <term.h>
// term.h names capabilities as macros that clash with ordinary words.
#undef columns
#undef lines
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/core/memory.h"
#include "pc/host/console/row_fit.h"
#include "pc/host/process/signals.h"
#include "pc/models/bios/cp437.h"
#include "pc/models/bios/keyboard.h"

namespace pc {

namespace {

// Short enough that a lone ESC is seen at once, long enough that ESC x from
// a terminal (ALT+x) arrives within it.
constexpr int escape_delay_ms = 75;
constexpr int max_keys_per_read = 64;

// IBM colour number to curses colour.
constexpr short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What a signal handler needs to give the terminal back.
struct SignalRestore {
    int fd = -1;
    bool armed = false;
    termios modes{};
    char leave[256] = {};
    size_t leave_size = 0;
};
SignalRestore signal_restore;

// Adds a terminfo string to the leave sequence. tigetstr gives null for an absent capability and
// -1 as a pointer for a name that is no string capability; both are skipped. A string that does
// not fit is left out whole, never cut.
void append_cap(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (!s || s == reinterpret_cast<char*>(-1)) return;
    size_t n = std::strlen(s);
    if (signal_restore.leave_size + n >= sizeof signal_restore.leave) return;
    std::memcpy(signal_restore.leave + signal_restore.leave_size, s, n);
    signal_restore.leave_size += n;
}

void ensure_wide_locale() {
    // Box drawing needs a UTF-8 character type; the environment's if it is one.
    const char* cur = std::setlocale(LC_CTYPE, "");
    if (cur && (std::strstr(cur, "UTF-8") || std::strstr(cur, "utf8") || std::strstr(cur, "UTF8")))
        return;
    // Systems spell this locale differently; if neither name exists, the character type stays as
    // it was.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

}  // namespace

// Defined here so that the header needs no curses types.
struct Terminal::ScreenHandle {
    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
};

std::string Terminal::type_problem(int fd) {
    constexpr const char* instead = "set TERM to the terminal's type (such as xterm-256color)";
    const char* term = std::getenv("TERM");
    if (!term || !*term) return std::string("TERM is not set: ") + instead;
    // Looked up apart from any screen, and the current one put back.
    TERMINAL* before = cur_term;
    // Given a place for its status, setupterm returns an error; with a null pointer it would print
    // a message and exit the program.
    int found = 0;
    std::string problem;
    if (setupterm(term, fd, &found) != OK) {
        problem = std::string("TERM=") + term + " has no terminfo entry: " + instead +
                  ", or install its entry (ncurses-term)";
    } else {
        char* cup = tigetstr(const_cast<char*>("cup"));
        if (!cup || cup == reinterpret_cast<char*>(-1))
            problem = std::string("TERM=") + term + " cannot place the cursor: " + instead;
        del_curterm(cur_term);
    }
    // cur_term pointed at the entry just freed, so it must be set back even when there was no
    // terminal before.
    set_curterm(before);
    return problem;
}

std::unique_ptr<Terminal> Terminal::open(int fd, std::string& error) {
    error = type_problem(fd);
    if (!error.empty()) return nullptr;
    const char* term = std::getenv("TERM");
    ensure_wide_locale();
    std::unique_ptr<Terminal> t(new Terminal);
    t->screen_ = std::make_unique<ScreenHandle>();
    t->fd_ = fd;
    // Saved before newterm() and raw() change the modes.
    tcgetattr(fd, &signal_restore.modes);
    // Each stream gets a duplicate of its own, so fclose() leaves fd itself open. Numbers from 3
    // up keep clear of the standard descriptors.
    int out_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int in_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    t->screen_->out = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
    t->screen_->in = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
    if (t->screen_->out && t->screen_->in)
        t->screen_->screen = newterm(term, t->screen_->out, t->screen_->in);
    if (!t->screen_->screen) {
        error = std::string("cannot drive a terminal of type ") + term;
        if (t->screen_->out) fclose(t->screen_->out);
        if (t->screen_->in) fclose(t->screen_->in);
        t->screen_->out = t->screen_->in = nullptr;
        return nullptr;
    }
    set_term(t->screen_->screen);
    t->open_ = true;
    // raw() delivers CTRL+C and the like as keys instead of signals, nonl() keeps Enter a carriage
    // return, and nodelay() lets read_keys() empty the input without blocking.
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(escape_delay_ms);
    if (has_colors() && start_color() == OK) {
        // Pair 0 is the terminal's default and cannot be chosen freely, so numbering starts at 1
        // and 128 combinations need more than 128 pairs. Yellow (14) on blue (1) is pair 1 + 14 +
        // 16 = 31, with curses foreground COLOR_YELLOW + 8 = 11.
        if (COLORS >= 16 && COLOR_PAIRS > 128) {
            t->colour_mode_ = 2;
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 16; ++fg)
                    init_pair(short(1 + fg + bg * 16), short(curses_colour[fg & 7] + (fg & 8)),
                              curses_colour[bg]);
        } else if (COLOR_PAIRS > 64) {
            t->colour_mode_ = 1;
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 8; ++fg)
                    init_pair(short(1 + fg + bg * 8), curses_colour[fg], curses_colour[bg]);
        }
    }
    signal_restore.fd = fd;
    signal_restore.leave_size = 0;
    append_cap("rmcup");
    append_cap("sgr0");
    append_cap("cnorm");
    // Armed after the strings are collected, so the handler does not send half a sequence.
    signal_restore.armed = true;
    host::restore_terminal_at_fatal_signal(&Terminal::restore_from_signal);
    clear();
    return t;
}

Terminal::~Terminal() { close(); }

void Terminal::close() {
    // A Terminal whose open() failed is destroyed with open_ still false; its streams were closed
    // there.
    if (!open_) return;
    set_term(screen_->screen);
    endwin();
    // Disarmed after endwin(), so a signal during it can still restore the terminal.
    signal_restore.armed = false;
    delscreen(screen_->screen);
    screen_->screen = nullptr;
    // The streams go after the screen that uses them. fd_ stays open, and its owner may still
    // write to it.
    fclose(screen_->out);
    fclose(screen_->in);
    open_ = false;
}

// Uses only write and tcsetattr, since curses must not be called from a signal handler. Disarming
// first makes a second signal return at once.
void Terminal::restore_from_signal() {
    if (!signal_restore.armed) return;
    signal_restore.armed = false;
    ssize_t n = ::write(signal_restore.fd, signal_restore.leave, signal_restore.leave_size);
    (void)n;
    tcsetattr(signal_restore.fd, TCSANOW, &signal_restore.modes);
}

namespace {
// A monochrome attribute (mode 7) as a colour one: underline, reverse,
// invisible, or grey; intensity and blink stay.
uint8_t mono_as_colour(uint8_t attr, bool& underline) {
    // For example, 70h stays 70h (reverse), 09h becomes 0Fh with underline, and 08h becomes 00h,
    // black on black.
    uint8_t fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    uint8_t kept = attr & 0x88;
    underline = fg == 1 && bg == 0;
    if (bg == 7 && fg == 0) return uint8_t(0x70 | kept);
    if (fg == 0 && bg == 0) return uint8_t(attr & 0x80);
    return uint8_t(0x07 | kept);
}
}  // namespace

void Terminal::put_cell(int row, int col, uint16_t cell, bool mono) {
    uint8_t ch = uint8_t(cell);
    uint8_t attr = uint8_t(cell >> 8);
    bool underline = false;
    if (mono) attr = mono_as_colour(attr, underline);
    wchar_t glyph[2] = {wchar_t(cp437_to_unicode[ch]), 0};
    attr_t a = (attr & 0x80) ? A_BLINK : A_NORMAL;
    if (underline) a |= A_UNDERLINE;
    short pair = 0;
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    if (colour_mode_ == 2) {
        pair = short(1 + fg + bg * 16);
    } else if (colour_mode_ == 1) {
        // Only eight colours here, so the bright bit becomes bold: attribute 1Eh gives pair 1 + 6
        // + 8 = 15 and A_BOLD.
        pair = short(1 + (fg & 7) + bg * 8);
        if (fg & 8) a |= A_BOLD;
    } else {
        if (fg & 8) a |= A_BOLD;
        // Without colours, a background other than black can only be told apart by reversing the
        // cell.
        if (bg != 0) a |= A_REVERSE;
    }
    cchar_t c;
    setcchar(&c, glyph, a, pair, nullptr);
    mvadd_wch(row, col, &c);
}

void Terminal::draw(const Video& video, const Memory& memory) {
    if (!open_ || !video.display_enabled()) return;
    draw(text_page_of(video, memory));
}

void Terminal::draw(const TextPage& page) {
    if (!open_ || !page.display_enabled) return;
    const auto& cells = page.cells;
    int cols = page.mode_columns();
    // Must come before LINES and COLS are read, as they belong to the current screen.
    set_term(screen_->screen);
    bool resized = LINES != last_lines_ || COLS != last_cols_;
    // A bell changes no cell, so the bell count is compared as well.
    if (drawn_ && !resized && cells == last_ && page.generation == last_generation_ &&
        page.bells == last_bells_)
        return;
    bool mono = page.mono();
    // The same cell value looks different in monochrome, so a change of mode redraws every cell,
    // just as a new size does.
    if (mono != last_mono_) resized = true;
    last_mono_ = mono;
    if (resized) clear();
    // The page at the top left; a terminal with fewer rows (80x24 is common)
    // leaves out the rows fit_rows picks.
    RowFit fit = fit_rows(page, LINES);
    // Another choice of rows moves page rows to other terminal rows, so comparing cells with last_
    // no longer tells what is on the screen.
    if (fit.screen_row != last_fit_) {
        if (!resized) clear();
        resized = true;
    }
    int cols_shown = COLS < cols ? COLS : cols;
    for (int r = 0; r < video::rows; ++r) {
        int row = fit.screen_row[size_t(r)];
        if (row < 0) continue;
        for (int c = 0; c < cols_shown; ++c) {
            size_t i = size_t(r * cols + c);
            if (!drawn_ || resized || cells[i] != last_[i]) put_cell(row, c, cells[i], mono);
        }
    }
    // One beep, however many bells were counted since the last draw.
    if (page.bells != last_bells_) beep();
    Cursor cur = page.cursor;
    // A cursor outside the page or on a row left out gets -1 and is hidden.
    int cursor_row = cur.row < video::rows ? fit.screen_row[cur.row] : -1;
    bool show = cur.visible() && cursor_row >= 0 && cur.col < cols_shown;
    // cursor_shown_ starts at -1, which matches neither state, so the first draw sets the cursor.
    if (int(show) != cursor_shown_) {
        curs_set(show ? 1 : 0);
        cursor_shown_ = int(show);
    }
    if (show) move(cursor_row, cur.col);
    wnoutrefresh(stdscr);
    doupdate();
    last_ = cells;
    last_generation_ = page.generation;
    last_bells_ = page.bells;
    last_fit_ = fit.screen_row;
    last_lines_ = LINES;
    last_cols_ = COLS;
    drawn_ = true;
}

void Terminal::read_keys(KeyQueue& keys) {
    if (!open_ || !alive_) return;
    set_term(screen_->screen);
    TermKey got[max_keys_per_read];
    int n = 0;
    // No more than the BIOS buffer has room for: the rest stays on the
    // terminal until the program has taken some.
    while (n < max_keys_per_read && n < keys.room()) {
        wint_t wc = 0;
        int rc = wget_wch(stdscr, &wc);
        if (rc == ERR) break;
        // A new size arrives as a key code. It is counted but not passed on, and clearing drawn_
        // makes the next draw put every shown cell again.
        if (rc == KEY_CODE_YES && wc == KEY_RESIZE) {
            drawn_ = false;
            ++resizes_;
            continue;
        }
        got[n++] = TermKey{rc == KEY_CODE_YES, uint32_t(wc)};
    }
    // wget_wch gives ERR both for a quiet terminal and for one that is gone, so poll has to tell
    // them apart.
    if (n == 0) {
        check_hangup();
        return;
    }
    // The keys were collected first so that feed() can be told whether another follows, which is
    // how ESC and x become ALT+x.
    for (int i = 0; i < n; ++i) {
        uint16_t out[2];
        int k = decoder_.feed(got[i], i + 1 < n, out);
        for (int j = 0; j < k; ++j) keys.push(out[j]);
    }
}

void Terminal::check_hangup() {
    // The timeout of 0 makes this return at once. Hangup and error events are reported without
    // being asked for.
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) alive_ = false;
}

void Terminal::suspend() {
    if (!open_) return;
    set_term(screen_->screen);
    // endwin() keeps the curses screen, so resume() can take it up again.
    endwin();
}

void Terminal::resume() {
    if (!open_) return;
    set_term(screen_->screen);
    reset_prog_mode();
    // A child may have written anywhere, so what curses believes is on the screen no longer holds:
    // the next refresh repaints it all, and the next draw sets the cursor anew.
    clearok(curscr, TRUE);
    drawn_ = false;
    cursor_shown_ = -1;
    refresh();
}

}  // namespace pc
