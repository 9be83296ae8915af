#pragma once
// The drop-file readers by BBS type keyword, and the frame they share.
#include <cstdio>

namespace kit {

struct DropReader {
    const char* keyword;  // line 1 of the kit file, upper case
    void (*read)();
};

// In the order door_read_config tries them.
extern const DropReader drop_readers[7];

// Builds file_name from drop_path and name, checks that it exists and opens
// it into drop_file (text or binary); a start-up message when it cannot.
void open_drop_file(const char* name, const char* mode);
// Reads and drops n lines.
void skip_lines(int n);

}  // namespace kit
