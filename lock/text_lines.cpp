#include <climits>
#include <cstring>

#include "lock/lock.h"
#include "pc/dos/files.h"
#include "pc/pc.h"

namespace lock {

bool read_text_line(FILE* stream, char* out, int max_chars, bool* cut) {
    int n = 0;
    int c = EOF;
    *cut = false;
    while (n < max_chars && (c = std::fgetc(stream)) != EOF) {
        out[n++] = char(c);
        if (c == '\n') break;
    }
    out[n] = '\0';
    if (n == 0) return false;
    // A line longer than the read is counted once: drop the rest up to its end.
    if (n == max_chars && out[n - 1] != '\n') {
        *cut = true;
        while ((c = std::fgetc(stream)) != EOF && c != '\n') {
        }
    }
    return true;
}

NumberedLine read_numbered_line(const char* file, int n, const LineMessages& messages) {
    FILE* f = pc::dos::fopen(file, "rt");
    if (!f) fatal(messages.open);
    NumberedLine line;
    for (int i = 1; i <= n; ++i) {
        if (!read_text_line(f, line.text, line_chars, &line.cut)) {
            std::fclose(f);
            fatal(i < n ? messages.skip : messages.last);
        }
    }
    std::fclose(f);
    return line;
}

int32_t text_to_long(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return int32_t(value);
}

int16_t low_16(int32_t value) { return int16_t(uint16_t(uint32_t(value) & 0xFFFFu)); }

void fatal(const char* message) {
    pc::con_printf("%s", message);
    pc::exit(1);
}

}  // namespace lock
