// Numbered lines of the door's text files, read as DOS text.
#include "door/session/kit.h"
#include "lock/lock.h"
#include "pc/models/dos/files.h"

namespace lock {

// The door's streams are read from its one thread: a character at a time
// without taking the stream's lock each time (a names.dat can be long).
bool read_text_line(FILE* stream, char* out, int max_chars, bool* cut) {
    int n = 0;
    int c = EOF;
    *cut = false;
    while (n < max_chars && (c = getc_unlocked(stream)) != EOF) {
        out[n++] = char(c);
        if (c == '\n') break;
    }
    out[n] = '\0';
    if (n == 0) return false;
    // A line longer than the read is counted once: drop the rest up to its end.
    if (n == max_chars && out[n - 1] != '\n') {
        *cut = true;
        while ((c = getc_unlocked(stream)) != EOF && c != '\n') {
        }
    }
    return true;
}

NumberedLine read_numbered_line(const char* file, int n, const LineMessages& messages) {
    FILE* f = pc::dos::fopen(file, "rt");
    if (!f) kit::fatal("%s", messages.open);
    NumberedLine line;
    for (int i = 1; i <= n; ++i) {
        if (!read_text_line(f, line.text, line_chars, &line.cut)) {
            std::fclose(f);
            kit::fatal("%s", i < n ? messages.skip : messages.last);
        }
    }
    std::fclose(f);
    return line;
}

}  // namespace lock
