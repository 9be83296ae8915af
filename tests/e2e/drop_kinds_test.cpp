// The door started from each of the eight drop-file kinds shows that file's
// caller on the status line (the lock still decides from TriBBS's DOOR.SYS).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "door_process.h"
#include "support/tmux_session.h"

namespace {

// Keys in `given` are 1-based line numbers; a line without an entry holds "0", and a key above n
// is dropped without notice. dos_lines(3, {{2, "X"}}) gives "0", "X", "0", each ended by CR LF.
std::string dos_lines(int n, const std::map<int, std::string>& given) {
    std::string s;
    for (int i = 1; i <= n; ++i) {
        auto it = given.find(i);
        s += (it != given.end() ? it->second : std::string("0")) + "\r\n";
    }
    return s;
}

// The fixed-layout pair for the PCB case: the 128-byte record is returned and the 400-byte one
// comes back through `users`. Positions are 0-based byte offsets, so every write must keep the
// length.
std::string pcb_files(std::string& users) {
    std::string p(128, ' ');
    p[11] = 'Y';
    // The name is exactly 12 characters, three spaces included, to match the 12 it replaces;
    // another length would shift all bytes after it.
    p.replace(84, 12, "PCB   CALLER");
    p[109] = 30;
    p[110] = 0;
    p[111] = 1;
    p[125] = '0';
    users = std::string(400, ' ');
    users[107] = char(20);
    return p;
}

TEST(DropKinds, EachShowsItsCallerOnTheStatusLine) {
    struct Case {
        std::string type, file, bytes, name;
    };
    std::string users;
    const std::string pcboard = pcb_files(users);
    const Case cases[] = {
        {"GAP", "DOOR.SYS", dos_lines(36, {{1, "COM0:"}, {10, "GAP CALLER"}}), "GAP CALLER"},
        {"RBBS", "DORINFO1.DEF", dos_lines(12, {{4, "COM0"}, {7, "RBBS"}, {8, "CALLER"}}),
         "RBBS CALLER"},
        {"WC", "CALLINFO.BBS", dos_lines(35, {{1, "WC CALLER"}, {2, "5"}, {29, "COM0"}}),
         "WC CALLER"},
        {"SF", "SFDOORS.DAT", dos_lines(24, {{2, "SF CALLER"}}), "SF CALLER"},
        {"WWIV", "CHAIN.TXT", dos_lines(21, {{3, "WWIV CALLER"}, {16, "3600"}}), "WWIV CALLER"},
        {"TRIBBS", "TRIBBS.SYS", dos_lines(19, {{2, "TRIBBS CALLER"}}), "TRIBBS CALLER"},
        {"PCB", "PCBOARD.SYS", pcboard, "PCB   CALLER"},
        // Linux BBSes write it in lower case.
        {"DOOR32", "door32.sys", dos_lines(11, {{1, "0"}, {6, "DOOR32 CALLER"}}), "DOOR32 CALLER"},
    };
    // A new tree for each case keeps one kind's drop file from being found by the next.
    for (const Case& c : cases) {
        e2e::BbsTree tree;
        tree.write("MIRWAY/DOOR.CFG", c.type + "\r\nC:\\KIT\r\n\r\n\r\n0\r\n");
        tree.write("KIT/" + c.file, c.bytes);
        if (c.type == "PCB") tree.write("KIT/USERS", users);
        // exec leaves the door itself as the pane's process, so wait_dead below sees the door's
        // own end.
        const std::string command = "cd " + test::shell_quote(tree.mirway()) +
                                    " && LANG=C.UTF-8 exec env LD_PRELOAD=" MIRWAY_FAKETIME_LIB
                                    " FAKETIME='@2026-12-24 12:00:00' " +
                                    test::shell_quote(MIRWAY_BINARY) +
                                    " --drive=C:" + test::shell_quote(tree.dir.path()) +
                                    " --console=tty DOOR.CFG";
        test::TmuxSession tmux("sh -c " + test::shell_quote(command), 80, 25);
        ASSERT_TRUE(tmux.started()) << "case=" << c.type;
        EXPECT_TRUE(tmux.wait_for("(LOCAL)")) << "case=" << c.type << "\n" << tmux.capture();
        // Index 23 is the 24th of the 25 rows. It is read only after "(LOCAL)" has shown, when the
        // status line is drawn.
        const std::string row = tmux.capture_rows()[23];
        EXPECT_EQ(row.substr(0, c.name.size() + 1), " " + c.name) << "case=" << c.type << "\n"
                                                                  << tmux.capture();
        tmux.send_keys("F9");
        EXPECT_TRUE(tmux.wait_dead()) << "case=" << c.type;
    }
}

}  // namespace
