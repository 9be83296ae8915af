#pragma once
// A test machine with drive C: on a fresh directory, the local screen set up
// and a clean session record; helpers to write the kit and drop files.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/io/screen.h"
#include "door/io/serial.h"
#include "door/session/door.h"
#include "pc/core/pc.h"
#include "pc/models/bios/keyboard.h"
#include "support/scripted_line.h"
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
    explicit SessionMachine(int64_t wall = pc::local_time_ns(2026, 12, 24, 12, 0, 0),
                            bool fossil = false)
        : tm(drive_c(dir, fossil), wall) {
        DoorSession = {};
        screen_init();
    }
    ~SessionMachine() { com_close(); }
    TempDir dir;
    TestMachine tm;
    std::vector<std::string> args_storage;
    std::vector<char*> argv;

    // The kit file KIT.CFG for a BBS type and the drop directory C:\DROP.
    void kit_file(const std::string& type, const std::string& path = "C:\\DROP",
                  const std::string& baud = "0") {
        dir.write("KIT.CFG", type + "\r\n" + path + "\r\nthree\r\nfour\r\n" + baud + "\r\n");
    }
    void drop(const std::string& name, const std::string& bytes) {
        dir.write("DROP/" + name, bytes);
    }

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

    // A caller on COM2 at 2400 bit/s through door_init (TRIBBS.SYS), with ANSI
    // as asked; the session starts now.
    std::shared_ptr<ScriptedWire> remote(bool ansi = true,
                                         const std::string& name = "JO NEWCOMER") {
        auto wire = attach_scripted_com(tm.machine, 1);
        kit_file("TRIBBS");
        drop("TRIBBS.SYS",
             dos_lines(19, {{2, name}, {6, ansi ? "Y" : "N"}, {7, "60"}, {12, "2"}, {13, "2400"}}));
        init();
        return wire;
    }
    // A local session through door_init.
    void local(const std::string& name = "SYSOP") {
        kit_file("GAP");
        tm.console.input = name + "\n";
        init({"DOOR", "C:\\KIT.CFG", "LOCAL"});
    }

    // Keys typed at the local keyboard, one at a time whenever the BIOS queue
    // is empty; an entry with a condition waits until it holds.
    struct Key {
        int value;  // 0-255 a character, 256 + scan code otherwise
        std::function<bool()> when;
    };
    std::vector<Key> script;
    size_t next_key = 0;
    void type(std::vector<Key> keys) {
        bool first = script.empty();
        for (Key& k : keys) script.push_back(std::move(k));
        if (!first) return;
        tm.machine.at_every_entry([this] {
            if (next_key >= script.size() || !pc::key_queue(tm.machine).empty()) return;
            const Key& k = script[next_key];
            if (k.when && !k.when()) return;
            ++next_key;
            pc::key_queue(tm.machine)
                .push(k.value < 256 ? uint16_t(k.value) : uint16_t((k.value - 256) << 8));
        });
    }
    void type_text(const std::string& text) {
        std::vector<Key> keys;
        for (unsigned char c : text) keys.push_back({c, nullptr});
        type(keys);
    }
    // Runs f once when the session clock reaches ms since the machine started.
    void at_ms(int64_t ms, std::function<void()> f) {
        auto done = std::make_shared<bool>(false);
        tm.machine.at_every_entry([this, ms, f, done] {
            if (*done || tm.machine.elapsed_ns() < ms * 1'000'000) return;
            *done = true;
            f();
        });
    }
    int64_t elapsed_ms() { return tm.machine.elapsed_ns() / 1'000'000; }

    uint8_t ch(int row, int col) const {
        return tm.machine.memory.read8(
            pc::linear(0xB800, uint16_t((row - 1) * 160 + (col - 1) * 2)));
    }
    uint8_t attr(int row, int col) const {
        return tm.machine.memory.read8(
            pc::linear(0xB800, uint16_t((row - 1) * 160 + (col - 1) * 2 + 1)));
    }
    std::string text(int row, int col, int n) const {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(ch(row, col + i));
        return s;
    }
};

}  // namespace test
