// names.dat: callers who always pass, one name and its line end per line.
#include "lock/lock.h"
#include "lock/messages.h"
#include "pc/models/dos/files.h"

namespace lock {

namespace {
// 34 characters and the line feed fill one read of names.dat.
constexpr int entry_chars = 35;

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
}  // namespace

bool same_name(const char* entry, const char* name) {
    for (; *entry && *name; ++entry, ++name)
        if (upper_ascii(*entry) != upper_ascii(*name)) return false;
    return *entry == *name;
}

bool names_list_has(FILE* names, const char* name) {
    char entry[entry_chars + 1];
    bool cut = false;
    while (read_text_line(names, entry, entry_chars, &cut)) {
        // An entry too long for one read is no entry, nor is any piece of it.
        if (!cut && same_name(entry, name)) return true;
    }
    return false;
}

int is_exempt_caller() {
    NumberedLine name = read_numbered_line(door_sys_path, 10, messages::caller_name);
    // Opened for appending so that a missing list is created; a list we may
    // not write to is still read.
    FILE* names = pc::dos::fopen(messages::names_file, "a+t");
    if (!names) names = pc::dos::fopen(messages::names_file, "rt");
    if (!names) return 0;
    std::rewind(names);
    bool found = names_list_has(names, name.text);
    std::fclose(names);
    return found ? 1 : 0;
}

}  // namespace lock
