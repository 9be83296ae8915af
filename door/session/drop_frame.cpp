// What every drop-file reader does first: name, look for and open the file.
#include <cstring>

#include "door/session/door.h"
#include "door/session/kit.h"
#include "door/session/readers.h"
#include "pc/dos/files.h"

namespace kit {

const DropReader drop_readers[7] = {
    {"GAP", read_gap_drop},   {"PCB", read_pcb_drop}, {"SF", read_sf_drop},
    {"RBBS", read_rbbs_drop}, {"WC", read_wc_drop},   {"TRIBBS", read_tribbs_drop},
    {"WWIV", read_wwiv_drop},
};

void open_drop_file(const char* name, const char* mode) {
    // drop_path holds at most 80 characters and the names are short, so the
    // full name always fits.
    std::snprintf(file_name, sizeof file_name, "%s%s", DoorSession.drop_path, name);
    if (!file_exists(file_name)) fatal("\xfe ERROR: %s not found!\a\a\n", file_name);
    drop_file = pc::dos::fopen(file_name, mode);
    if (!drop_file) fatal("\xfe ERROR opening file: %s!\a\a\n", file_name);
}

void skip_lines(int n) {
    for (int i = 0; i < n; ++i) read_drop_line();
}

}  // namespace kit
