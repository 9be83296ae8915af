#pragma once
// The fatal messages of the door's numbered-line reads, one set per use.
#include "lock/lock.h"

namespace lock::messages {

constexpr LineMessages lock_dir{"WARNING - MIRWAY22.CFG does not exist!!\n",
                                "Not enough lines in MIRWAY22.CFG\n",
                                "Not enough lines in MIRWAY22.CFG\n"};
constexpr LineMessages lock_minutes{"WARNING - MIRWAY22.CFG does not exist!!\n",
                                    "Not enough lines in MIRWAY22.CFG\n",
                                    "Not enough lines in MIRWAY22.CFG\n"};
constexpr LineMessages exempt_percent{"Cant open MIRWAY22.CFG\n",
                                      "Not enough lines in MIRWAY22.CFG\n",
                                      "Not enough lines in MIRWAY22.CFG\n"};
constexpr LineMessages caller_name{"WARNING - DOOR.SYS does not exist!!\n",
                                   "Not enough lines in DOOR.SYS!!\n",
                                   "Not enough lines in DOOR.SYS\n"};
constexpr LineMessages call_time{"Cant open DOOR.SYS!!\n", "Not enough lines in DOOR.SYS!\n",
                                 "Not enough lines in DOOR.SYS!\n"};
constexpr LineMessages user_number{"Cant open Door.sys\n", "Not enough lines in DOOR.SYS\n",
                                   "Not enough lines in DOOR.SYS\n"};

constexpr const char* user_too_low = "User Number must be 1 or higher.\n";
constexpr const char* user_too_high = "User Number is to high!!\n";
// Our own: a line 2 that cannot be a directory of at most 80 characters.
constexpr const char* lock_dir_too_long =
    "MIRWAY22.CFG line 2 is too long: the directory and DOOR.SYS must fit in 80 characters\n";

// Our own: a DOORS.TMP without a whole record 1 to update (the path follows).
constexpr const char* no_door_record = "No door record to update in %s\n";

constexpr const char* config_file = "MIRWAY22.CFG";
constexpr const char* names_file = "names.dat";
constexpr const char* lock_file = "LOCK.ANS";

}  // namespace lock::messages
