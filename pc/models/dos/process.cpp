// The current drive and directory, and the drop to the host's command
// interpreter.
#include "pc/models/dos/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/core/machine.h"
#include "pc/core/pc.h"
#include "pc/models/dos/files.h"

namespace pc::dos {

namespace {

constexpr int drive_count = 26;
constexpr uint16_t dos_path_not_found = 3;
constexpr uint16_t carry = 0x0001;
constexpr size_t dos_dir_bytes = 64;  // 47h's buffer

// The drive's root as a host directory without a trailing slash ("" for /).
std::string root_of(char letter) {
    std::string root = machine().config.drive_root(letter);
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

// The host's working directory seen from the current drive's root.
std::string dos_current_dir() {
    std::array<char, 4096> cwd{};
    if (!::getcwd(cwd.data(), cwd.size())) return "";
    std::string here = cwd.data();
    std::string root = root_of(machine().config.current_drive);
    if (here.compare(0, root.size(), root) != 0 ||
        (here.size() > root.size() && here[root.size()] != '/'))
        return "";  // outside the drive: DOS can only say its root
    std::string rest;
    for (size_t i = root.size(); i < here.size(); ++i) {
        if (rest.empty() && here[i] == '/') continue;
        rest += here[i] == '/' ? '\\' : here[i];
    }
    return rest;
}

void set_carry(Regs& r, bool on, uint16_t error = 0) {
    if (on) {
        r.x.cflag = 1;
        r.x.flags |= carry;
        r.x.ax = error;
    } else {
        r.x.cflag = 0;
        r.x.flags &= uint16_t(~carry);
    }
}

// A NUL-terminated string in the machine's memory, at most max bytes.
std::string read_string(Machine& m, uint16_t seg, uint16_t off, size_t max) {
    std::string s;
    for (size_t i = 0; i < max; ++i) {
        char c = char(m.memory.read8(linear(seg, uint16_t(off + i))));
        if (c == '\0') break;
        s += c;
    }
    return s;
}

}  // namespace

int get_drive() { return machine().config.current_drive - 'A'; }

bool set_drive(int drive) {
    if (drive < 0 || drive >= drive_count) return false;
    machine().config.current_drive = char('A' + drive);
    return true;
}

bool get_current_dir(char* buf, size_t size) {
    std::string dir = dos_current_dir();
    if (size == 0 || dir.size() >= size) return false;
    std::memcpy(buf, dir.c_str(), dir.size() + 1);
    return true;
}

int set_current_dir(const char* dos_path) {
    std::string path = host_path(dos_path);
    if (::chdir(path.empty() ? "/" : path.c_str()) != 0) {
        errno = dos_errno(errno);
        return -1;
    }
    return 0;
}

void install_process(Machine& m) {
    Machine* mp = &m;
    // AH=19h: AL = current drive (0 = A).
    m.set_function(0x21, 0x19, [](Regs& r) { r.h.al = uint8_t(get_drive()); });
    // AH=0Eh: DL = drive to select; AL = number of drive letters.
    m.set_function(0x21, 0x0E, [](Regs& r) {
        set_drive(r.h.dl);
        r.h.al = drive_count;
    });
    // AH=47h: DL = drive (0 default, 1 = A); DS:SI = 64-byte buffer.
    m.set_function(0x21, 0x47, [mp](Regs& r) {
        int wanted = r.h.dl == 0 ? get_drive() : r.h.dl - 1;
        std::string dir = wanted == get_drive() ? dos_current_dir() : std::string();
        if (dir.size() >= dos_dir_bytes) dir.clear();
        uint16_t seg = mp->cpu.sregs.ds;
        for (size_t i = 0; i <= dir.size(); ++i)
            mp->memory.write8(linear(seg, uint16_t(r.x.si + i)),
                              uint8_t(i < dir.size() ? dir[i] : 0));
        set_carry(r, false);
    });
    // AH=3Bh: DS:DX = directory.
    m.set_function(0x21, 0x3B, [mp](Regs& r) {
        std::string dir = read_string(*mp, mp->cpu.sregs.ds, r.x.dx, dos_dir_bytes + 3);
        set_carry(r, set_current_dir(dir.c_str()) != 0, dos_path_not_found);
    });
}

int run_command_interpreter(const char* banner) {
    auto* shell = machine().find<CommandInterpreter>();
    return shell ? shell->run(banner) : -1;
}

}  // namespace pc::dos
