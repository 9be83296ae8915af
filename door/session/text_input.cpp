// Line reading and the small text helpers of start-up and the drop files.
#include <cstring>

#include "door/session/door.h"
#include "door/session/kit.h"
#include "pc/core/pc.h"
#include "pc/models/dos/files.h"

namespace kit {

// The format may hold at most one %s, since text is the only argument passed on.
void fatal(const char* format, const char* text) {
    pc::con_printf(format, text);
    pc::exit(1);
}

namespace {
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr char upper_char(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
}  // namespace

int32_t number(const char* text) {
    while (is_space(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Clamping at every digit keeps value within 64 bits however long the text is. The cap is
        // one above INT32_MAX so that the lowest negative number can be reached: 3000000000 gives
        // 2147483647, and -3000000000 gives -2147483648.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    return int32_t(value > INT32_MAX ? INT32_MAX : value);
}

void store_text(char (&field)[81], const char* text) {
    size_t n = strnlen(text, door_text_max);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

void upper(char* text) {
    for (; *text; ++text) *text = upper_char(*text);
}

bool same_text_nocase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (upper_char(*a) != upper_char(*b)) return false;
    // True only if both texts ended together; LOC against LOCAL stops at NUL and A and is unequal.
    return *a == *b;
}

void close_drop_file() {
    if (drop_file) std::fclose(drop_file);
    // Clearing the pointer makes a second close harmless and lets read_line report failure.
    drop_file = nullptr;
}

int32_t seconds_of_day() {
    pc::DosTime t = pc::dos_time();
    return int32_t(t.hour) * 3600 + int32_t(t.minute) * 60 + int32_t(t.second);
}

char* read_line(FILE* stream, char* buf, int size) {
    if (!stream || size < 2) return nullptr;
    if (!std::fgets(buf, size, stream)) return nullptr;
    size_t n = std::strlen(buf);
    if (n > 0 && buf[n - 1] == '\n') {
        buf[n - 1] = '\0';
    } else if (n == size_t(size - 1)) {
        // A line that just fills the buffer is whole: its line end is not
        // the start of another line.
        int next = std::fgetc(stream);
        // Any other byte goes back, so an overlong line comes out in pieces: with a 256-byte
        // buffer, 300 characters arrive as 255 and then 45.
        if (next != '\n' && next != EOF) std::ungetc(next, stream);
    }
    return buf;
}

// The result lasts only until line_buf is next written, which the status line does too. Failure
// never returns to the caller.
char* read_drop_line() {
    if (read_line(drop_file, line_buf, sizeof line_buf)) return line_buf;
    close_drop_file();
    fatal("\xfe Error reading file: %s!\n\a\a", file_name);
}

int file_exists(const char* name) {
    unsigned attributes = 0;
    return pc::dos::get_attributes(name, &attributes) == 0 ? 1 : 0;
}

// The caller must leave room for one more character; door_read_config checks the length before it
// calls this.
char* append_char(char* text, int ch) {
    size_t n = std::strlen(text);
    text[n] = char(ch);
    text[n + 1] = '\0';
    return text;
}

}  // namespace kit
