#pragma once
// The time-lock door: its run-wide values and operations.
#include <cstdint>
#include <cstdio>

namespace lock {

// One line as the door reads its text files: at most 80 characters, the line
// feed kept when it falls within them.
constexpr int line_chars = 80;
struct NumberedLine {
    char text[line_chars + 1] = {};
    bool cut = false;  // no line end within the 80 characters
};

// The three fatal messages of one numbered-line read.
struct LineMessages {
    const char* open = "";  // the file cannot be opened
    const char* skip = "";  // a line before the wanted one is missing
    const char* last = "";  // the wanted line is missing
};

// Run-wide values (set in the order of the run).
extern char door_sys_path[line_chars + 1];
extern int16_t lock_minutes;
extern int16_t call_hhmm;    // DOOR.SYS line 44 as read
extern int32_t unlock_hhmm;  // 32 bits: a large lock never wraps negative
extern int16_t now_hhmm;
extern int32_t exempt_percent;
extern int32_t caller_percent;

// Text lines and numbers.
NumberedLine read_numbered_line(const char* file, int n, const LineMessages& messages);
// Reads one line of at most max_chars characters from a text stream; the rest
// of a longer line is consumed, and *cut tells that the line did not end within
// max_chars. False when no character could be read.
bool read_text_line(FILE* stream, char* out, int max_chars, bool* cut);

// The decision's reads.
void read_lock_dir();
int is_exempt_caller();
int16_t read_lock_minutes();
int32_t compute_unlock_time(int16_t minutes);
int16_t clock_hhmm();
int32_t read_exempt_percent();
int32_t caller_percentage();

// The decision and its two outcomes.
void decide_lock(int32_t now, int32_t unlock, int32_t percent, int32_t threshold);
void pass_caller();
void show_lock_screen();

// Pure parts of the decision, for the run and its tests.
// The directory of a MIRWAY22.CFG line 2 with its backslash; false when it and
// DOOR.SYS would not fit in 80 characters.
bool lock_dir_of(const NumberedLine& line, char* dir);
bool names_list_has(FILE* names, const char* name);
bool same_name(const char* entry, const char* name);
struct CallTime {
    int16_t hour = 0;
    int16_t minute = 0;
};
CallTime call_time_of(const char* line44);
int32_t unlock_time_of(CallTime call, int16_t minutes);
// The clock as compared with the unlock time: plus 2400 once past midnight.
int32_t clock_for_unlock(int16_t now, int16_t call);
int32_t percentage_of(int32_t messages_posted, int32_t percent_addend, int32_t percent_divisor);
bool caller_may_pass(int32_t now, int32_t unlock, int32_t percent, int32_t threshold);

}  // namespace lock
