// The pass: record 1 of the node's NWORK\DOORS.TMP gets return code 5 and its
// flag bits from 11 on cleared; every other byte goes back as it was read.
#include "bbsdata/environment.h"
#include "lock/lock.h"
#include "lock/messages.h"
#include "pc/core/pc.h"
#include "pc/models/dos/files.h"

namespace lock {

namespace {
constexpr int16_t pass_return_code = 5;
constexpr int16_t first_cleared_flag = 11;

[[noreturn]] void no_door_record(const char* path) {
    pc::con_printf(messages::no_door_record, path);
    pc::exit(1);
}
}  // namespace

void pass_caller() {
    pc::set_call_outcome("passed");
    // Without a whole record 1 there is nothing to update: the file is neither
    // created nor extended. A file that cannot be opened at all (no NWORK
    // directory, a directory in its place) is the data layer's to report.
    char path[dir_size + 16] = {};
    path_join(path, node_dir, "NWORK\\DOORS.TMP");
    for (char* p = path; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    char dir[dir_size + 16] = {};
    path_join(dir, node_dir, "NWORK");
    unsigned attributes = 0;
    if (pc::dos::get_attributes(path, &attributes) != 0 &&
        pc::dos::get_attributes(dir, &attributes) == 0 && (attributes & pc::dos::attr_directory))
        no_door_record(path);
    doors_file.open();
    if (doors_file.record_count() < 1) {
        doors_file.close();
        no_door_record(path);
    }
    doors_file.read(1);
    doors_file.record.set_door_return_code(pass_return_code);
    clear_flag_bits(doors_file.record.door_flags(), first_cleared_flag,
                    DOORSTMPDATA::door_flags_bytes);
    doors_file.write(1);
    doors_file.close();
}

}  // namespace lock
