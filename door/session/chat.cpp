// Sysop chat: a split screen for a caller with ANSI, one stream of text
// otherwise. Ends with ESC at the local keyboard.
#include <cstring>

#include "door/io/output.h"
#include "door/io/screen.h"
#include "door/io/serial.h"
#include "door/session/door.h"
#include "door/session/kit.h"
#include "door/session/screen_replay.h"
#include "mirwaykit/keys.h"
#include "pc/core/pc.h"

namespace {

constexpr int key_backspace = door_key::backspace;
constexpr int key_form_feed = 12;
constexpr int key_enter = door_key::enter;
constexpr int key_escape = door_key::escape;

// One side of the split screen: its window's rows and colour, and where it
// writes next.
struct Side {
    int top = 1;         // first row of the window
    int end_row = 11;    // the row after the window: reaching it scrolls
    int resume_row = 5;  // where writing goes on after a scroll
    int colour = 15;
    // Runs from 1 to 80. At 80 the row's 79 typing cells are used up and the next character wraps,
    // so typing leaves cell 80 alone.
    int col = 1;
    int row = 1;
};

// Both sides share one cursor; none makes the first key from either side set colour and position.
enum class Writer { none, sysop, caller };

// Where the chat started, to be put back at its end.
struct ChatStart {
    int col = 1, row = 1, fg = 7, bg = 0;
};

void send_text(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) door_putc(static_cast<unsigned char>(text[i]));
}

// --- split screen ---

void new_row(Side& s) {
    ++s.row;
    s.col = 1;
    // For the sysop's window, rows 1 to 10, reaching row 11 (the divider) moves rows 7 to 10 up to
    // rows 1 to 4, and typing goes on at row 5.
    if (s.row == s.end_row) {
        chat_scroll_window(s.top, s.colour);
        s.row = s.resume_row;
    }
    door_goto_xy(s.col, s.row);
}

// Entered with the cursor at column 80. The unfinished word is read back from the screen, erased
// by chat_wrap_word and sent again on the new row with ch at its end; a blank carries nothing
// over.
void wrap_to_new_row(Side& s, int ch) {
    screen_save(s.row, 1, s.row, 80, kit::chat_scroll);
    char row_text[80] = {};
    // Each cell is a character byte and an attribute byte; the 80th byte of row_text stays NUL to
    // end the text.
    for (int i = 0; i < 79; ++i) row_text[i] = char(kit::chat_scroll[i * 2]);
    char carry[81] = {};
    chat_wrap_word(row_text, carry, ch);
    new_row(s);
    size_t n = std::strlen(carry);
    // The cells may hold a NUL; the carry's length is counted from the row.
    send_text(carry, n);
    s.col = int(n) + 1;
}

void split_key(Side& s, int k) {
    if (k == key_enter || (k == ' ' && s.col == 79)) {
        new_row(s);
    } else if (k == key_backspace) {
        // Backspace stops at column 1: a row already left cannot be edited.
        if (s.col != 1) {
            door_puts("\b \b");
            --s.col;
        }
    } else if (s.col < 80) {
        door_putc(k & 0xFF);
        ++s.col;
    } else {
        wrap_to_new_row(s, k & 0xFF);
    }
}

// While the same side keeps typing, its own output leaves the cursor and colour right, so nothing
// is sent.
void switch_to(Writer& last, Writer side, const Side& s) {
    if (last == side) return;
    last = side;
    door_set_color(s.colour, 0);
    door_goto_xy(s.col, s.row);
}

void split_screen(const ChatStart& start) {
    door_putc(key_form_feed);
    door_goto_xy(1, 11);
    door_set_color(14, 0);
    for (int i = 0; i < 80; ++i) door_putc(205);
    door_goto_xy(33, 11);
    door_puts("[");
    door_set_color(10, 0);
    door_puts(" Chat Mode ");
    door_set_color(14, 0);
    door_puts("]");
    door_goto_xy(1, 1);
    door_set_color(15, 0);

    Side sysop{1, 11, 5, 15, 1, 1};
    Side caller{12, 22, 16, 11, 1, 12};
    Writer last = Writer::none;
    for (;;) {
        // The split screen watches the line as the single stream does.
        if (kit::session_is_remote() && !com_carrier()) pc::exit(0);
        if (key_pressed()) {
            int k = door_get_key();
            // Dropped before switch_to, so a key that shows nothing does not move the cursor.
            if (k == key_form_feed || k == 0) continue;
            switch_to(last, Writer::sysop, sysop);
            if (k == key_escape) break;
            split_key(sysop, k);
        } else if (kit::session_is_remote() && com_char_ready()) {
            int k = door_get_key();
            if (k == key_form_feed) continue;
            switch_to(last, Writer::caller, caller);
            split_key(caller, k);
        }
    }

    DoorSession.in_chat = 0;
    door_set_color(start.fg, start.bg);
    door_clear_screen();
    kit::replay_screen(kit::chat_screen, true);
    door_set_color(start.fg, start.bg);
    door_puts(" \b");
    door_goto_xy(start.col, start.row);
}

// --- single stream ---

// Returns false for the sysop's ESC.
bool stream_key(int k, bool from_sysop) {
    if (from_sysop && k == 0) return true;
    if (from_sysop && k == key_escape) return false;
    if (k == key_backspace)
        door_puts("\b \b");
    else if (k == key_enter)
        door_puts("\n\n");
    else if (k == ' ')
        door_putc(' ');
    else
        chat_putc_wrap(k);
    return true;
}

void single_stream(const ChatStart& start) {
    door_puts("\nChat mode entered..........\n");
    for (;;) {
        if (kit::session_is_remote() && !com_carrier()) pc::exit(0);
        // Only the sysop's keys can end the loop; for the caller stream_key returns true whatever
        // the key.
        if (key_pressed() && !stream_key(door_get_key(), true)) break;
        if (kit::session_is_remote() && com_char_ready()) stream_key(door_get_key(), false);
    }

    DoorSession.in_chat = 0;
    door_puts("\nChat mode ended..........\n");
    pc::delay(1000);
    door_clear_screen();
    // Up to and including the cell under the cursor at the start, never past
    // row 23's 78th cell.
    int last_row = start.row > 23 ? 23 : start.row;
    int last_col = start.row > 23 ? 78 : start.col;
    // Only characters are sent, without line ends: each full row of 80 relies on the cursor
    // wrapping.
    for (int row = 1; row <= last_row; ++row) {
        int cells = row == last_row ? last_col : 80;
        if (row == 23 && cells > 78) cells = 78;
        for (int col = 1; col <= cells; ++col)
            door_putc(kit::chat_screen[((row - 1) * 80 + (col - 1)) * 2]);
    }
    // With the start at row 5, column 10, the loop stops at column 11; this steps back and blanks
    // cell 10, leaving the cursor there.
    door_puts("\b \b");
}

}  // namespace

// Keeps the last four of the window's ten rows. A Side's resume_row must therefore be top + 4, and
// chat_scroll holds exactly these four rows.
void chat_scroll_window(int top_row, int color) {
    screen_save(top_row + 6, 1, top_row + 9, 80, kit::chat_scroll);
    door_goto_xy(1, top_row);
    for (int i = 0; i < 10; ++i) door_puts("\x1b[K\n");
    door_goto_xy(1, top_row);
    door_set_color(color, 0);
    // The attribute bytes are skipped, so the kept rows come back in the one colour given.
    for (int i = 0; i < 4 * 80; ++i) door_putc(kit::chat_scroll[i * 2]);
}

void chat_wrap_word(char* row_text, char* carry, int ch) {
    carry[0] = '\0';
    if (ch == ' ') return;
    int blank = 0;
    for (int cell = 79; cell >= 1; --cell) {
        if (row_text[cell - 1] == ' ') {
            blank = cell;
            break;
        }
    }
    // One word fills the whole row: it stays where it is and only ch moves on.
    if (blank == 0) {
        door_putc('\n');
        kit::append_char(carry, ch);
        return;
    }
    // From column 80 this erases back through the blank itself. With the last blank in cell 75,
    // five cells go (79 to 75), and carry gets cells 76 to 79 plus ch.
    for (int i = 0; i < 80 - blank; ++i) door_puts("\b \b");
    size_t n = 0;
    for (int cell = blank + 1; cell <= 79; ++cell) carry[n++] = row_text[cell - 1];
    carry[n++] = char(ch);
    carry[n] = '\0';
}

// Single-stream counterpart of chat_wrap_word: it finds its place from the real cursor, as no Side
// is kept, and moves the word itself.
void chat_putc_wrap(int ch) {
    if (cursor_col() == 80) {
        uint8_t cells[79 * 2] = {};
        int row = cursor_row();
        screen_save(row, 1, row, 79, cells);
        int blank = 0;
        // Cell 1 is not tried; with no blank in cells 2 to 79 the word is not moved and ch goes
        // out at column 80.
        for (int cell = 79; cell >= 2; --cell) {
            if (cells[(cell - 1) * 2] == ' ') {
                blank = cell;
                break;
            }
        }
        if (blank != 0) {
            // The blank is kept here: with it in cell 75, four cells are erased, the word restarts
            // on the next line and ch lands in column 5.
            for (int i = 0; i < 79 - blank; ++i) door_puts("\b \b");
            door_puts(" \n");
            for (int cell = blank + 1; cell <= 79; ++cell) door_putc(cells[(cell - 1) * 2]);
        }
    }
    door_putc(ch & 0xFF);
}

void door_chat() {
    DoorSession.in_chat = 1;
    // Cursor, colours and screen are taken before either mode writes anything, since both redraw
    // from them at the end.
    ChatStart start{cursor_col(), cursor_row(), door_current_fg(), door_current_bg()};
    screen_save(1, 1, 25, 80, kit::chat_screen);
    if (DoorSession.ansi == 1)
        split_screen(start);
    else
        single_stream(start);
}
