#pragma once
// A drop-file reader fed arbitrary bytes: the file is written to a fresh
// drop directory, the reader runs on a test machine, and any end it takes
// (fields stored, or a start-up message and status 1) is fine; a crash,
// hang or sanitizer report is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/session/door.h"
#include "support/test_machine.h"

namespace fuzz {

inline const test::TempDir& drop_dir() {
    static test::TempDir dir;
    return dir;
}

// `handed`: where a line the drop file names goes (none: every line is a
// machine option's).
inline void run_reader(void (*reader)(), const std::string& drop_path,
                       pc::HandedLines* handed = nullptr) {
    pc::Config c;
    c.drives['C' - 'A'] = drop_dir().path();
    test::TestMachine tm(c);
    tm.machine.set_handed_lines(handed);
    DoorSession = {};
    std::snprintf(DoorSession.drop_path, sizeof DoorSession.drop_path, "%s", drop_path.c_str());
    tm.run(reader);
    if (kit::drop_file) {
        std::fclose(kit::drop_file);
        kit::drop_file = nullptr;
    }
}

// One text drop file named `name`, its bytes the fuzzer's input.
inline int text_reader(void (*reader)(), const char* name, const uint8_t* data, size_t size,
                       pc::HandedLines* handed = nullptr) {
    drop_dir().write(name, std::string(reinterpret_cast<const char*>(data), size));
    run_reader(reader, "C:\\", handed);
    return 0;
}

}  // namespace fuzz
