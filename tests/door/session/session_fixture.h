#pragma once
// A test machine with drive C: on a fresh directory, the local screen set up
// and a clean session record; helpers to write the kit and drop files.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "door/io/screen.h"
#include "door/session/door.h"
#include "pc/pc.h"
#include "support/test_machine.h"

namespace test {

// Drive C: on dir; with a resident FOSSIL driver when asked.
inline pc::Config drive_c(const TempDir& dir, bool fossil) {
    pc::Config c;
    c.drives['C' - 'A'] = dir.path();
    if (fossil) c.fossil = "stdio";
    return c;
}

// A text file of n CR LF lines: the given ones, "0" elsewhere.
inline std::string dos_lines(int n, const std::map<int, std::string>& given) {
    std::string s;
    for (int i = 1; i <= n; ++i) {
        auto it = given.find(i);
        s += (it != given.end() ? it->second : std::string("0")) + "\r\n";
    }
    return s;
}

struct SessionMachine {
    explicit SessionMachine(int64_t wall = pc::local_time_ns(2026, 12, 24, 12, 0, 0), bool fossil = false)
        : tm(drive_c(dir, fossil), wall) {
        DoorSession = {};
        screen_init();
    }
    TempDir dir;
    TestMachine tm;
    std::vector<std::string> args_storage;
    std::vector<char*> argv;

    // The kit file KIT.CFG for a BBS type and the drop directory C:\DROP.
    void kit_file(const std::string& type, const std::string& path = "C:\\DROP", const std::string& baud = "0") {
        dir.write("KIT.CFG", type + "\r\n" + path + "\r\nthree\r\nfour\r\n" + baud + "\r\n");
    }
    void drop(const std::string& name, const std::string& bytes) { dir.write("DROP/" + name, bytes); }

    char** args(const std::vector<std::string>& a) {
        args_storage = a;
        argv.clear();
        for (std::string& s : args_storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        return argv.data();
    }
    // door_read_config with the command line; the exit status when it ended.
    std::optional<int> read_config(const std::vector<std::string>& a = {"DOOR", "C:\\KIT.CFG"}) {
        DoorSession.arg_values = args(a);
        DoorSession.arg_count = int16_t(a.size());
        return tm.run([] { door_read_config(); });
    }
    std::optional<int> init(const std::vector<std::string>& a = {"DOOR", "C:\\KIT.CFG"}) {
        char** v = args(a);
        return tm.run([&] { door_init(int(a.size()), v); });
    }

    uint8_t ch(int row, int col) const {
        return tm.machine.memory.read8(pc::linear(0xB800, uint16_t((row - 1) * 160 + (col - 1) * 2)));
    }
    uint8_t attr(int row, int col) const {
        return tm.machine.memory.read8(pc::linear(0xB800, uint16_t((row - 1) * 160 + (col - 1) * 2 + 1)));
    }
    std::string text(int row, int col, int n) const {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(ch(row, col + i));
        return s;
    }
};

}  // namespace test
