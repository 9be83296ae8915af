// The built program against paths and files that are not what the door
// expects: a DOS path that climbs out of its drive, devices, FIFOs and
// directories in the place of its files, host paths on its command line and
// a drive that does not exist. Each ends at once with its message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "door_process.h"
#include "support/door_record.h"

namespace {

// Spoils one thing in a fresh copy of the BBS, runs the door on it without a console and judges
// the exit status, the output and the door record. The clock stands at the end of the lock, so a
// run that gets through its files passes the caller and changes the record, while a failed one
// must leave it alone. For that comparison the record is read before the door starts, since the
// expected bytes are worked out from the old ones.
const char* const doors_tmp = "TRIBBS/NWORK/DOORS.TMP";
// 12:00 plus 15 minutes is the first moment after the lock; with an earlier time the passing cases
// would meet the lock page. Without a leading @, faketime holds the clock still.
const char* const time_up = "2026-12-24 12:15:00";  // DOOR.SYS line 44 12:00, 15 lock minutes

// Bounds every run here: a door that spins or waits is cut and reads -1.
constexpr int at_once_ms = 8000;

// The common start for the runs here; a test may add machine options or replace the door's
// arguments before it runs.
e2e::DoorOptions headless() {
    e2e::DoorOptions o;
    o.faketime = time_up;
    o.machine = {"--console=none"};
    // A run cut here reads -1, which matches neither of the statuses the cases expect, 0 and 1, so
    // a hang shows up as a failure.
    o.timeout_ms = at_once_ms;
    return o;
}

// A run with no message passes the caller; one with a message says it and
// leaves the door record as it was.
void expect_outcome(const e2e::BbsTree& tree, const std::string& before, const e2e::DoorRun& r,
                    int status, const std::string& message, const std::string& name) {
    EXPECT_EQ(r.status, status) << "case=" << name << " " << r.output;
    if (message.empty()) {
        EXPECT_EQ(tree.read(doors_tmp), test::passed_door_record(before)) << "case=" << name;
    } else {
        // The output holds standard output and standard error together, so the message may stand
        // anywhere in it.
        EXPECT_NE(r.output.find(message), std::string::npos) << "case=" << name << " " << r.output;
        EXPECT_EQ(tree.read(doors_tmp), before) << "case=" << name;
    }
}

TEST(Paths, DotsNeverLeaveTheDrive) {
    test::TempDir outside;
    // If the dots did leave the drive, the door would find a USERS.DAT here, and the failure to
    // open it that the first case expects would not come.
    outside.write("MWORK/USERS.DAT", "");
    std::string climb = "C:";
    // Twelve steps up are meant to outnumber the folders above the tree. Followed on the host they
    // would end at its root, and outside_dos, the temporary folder's path with backslashes, would
    // then lead to `outside`.
    for (int i = 0; i < 12; ++i) climb += "\\..";
    std::string outside_dos = outside.path();
    for (char& c : outside_dos)
        if (c == '/') c = '\\';
    // In the second case the first ".." goes from TRIBBS to the root of C:, the next two stay
    // there, and the last part leads back to C:\TRIBBS, so the run passes.
    struct Case {
        const char* name;
        std::string line2;
        int status;
    } cases[] = {
        {"above the root stays at the root", climb + outside_dos, 1},
        {"down and back up inside", "C:\\TRIBBS\\..\\..\\..\\TRIBBS", 0},
    };
    for (const Case& c : cases) {
        e2e::BbsTree tree;
        tree.set_line("MIRWAY/MIRWAY22.CFG", 2, c.line2);
        const std::string before = tree.read(doors_tmp);
        e2e::DoorRun r = e2e::run_door(tree, headless());
        EXPECT_EQ(r.status, c.status) << "case=" << c.name << " " << r.output;
        // Checked in both cases: the door must not have created a data file outside its drive
        // either.
        EXPECT_FALSE(std::filesystem::exists(outside / "SYSDAT1.DAT")) << "case=" << c.name;
        EXPECT_EQ(tree.read(doors_tmp), c.status == 0 ? test::passed_door_record(before) : before)
            << "case=" << c.name;
        if (c.status == 1) {
            // The message shows the path with its dots as configured, not the place it resolves
            // to.
            EXPECT_NE(r.output.find("Unable to open: C:\\..\\.."), std::string::npos) << r.output;
        }
    }
}

enum class Kind { zero, urandom, fifo, directory };

void put_in_place(const std::string& path, Kind kind) {
    // The name must be free before a link, FIFO or directory can take it. remove_all accepts a
    // file, a full directory or nothing at all.
    std::filesystem::remove_all(path);
    switch (kind) {
        // Reading this link gives bytes without end, so code that reads up to the end of the file
        // would not stop.
        case Kind::zero: std::filesystem::create_symlink("/dev/zero", path); break;
        case Kind::urandom: std::filesystem::create_symlink("/dev/urandom", path); break;
        // Nobody opens the other end, so an ordinary blocking open for reading would wait until
        // the time-out cuts the run.
        case Kind::fifo: mkfifo(path.c_str(), 0600); break;
        case Kind::directory: std::filesystem::create_directory(path); break;
    }
}

TEST(Files, ThingsThatAreNotFilesEndAtOnce) {
    const std::string cfg_missing = "WARNING - MIRWAY22.CFG does not exist!!\n";
    // Standard error is a pipe here: the message comes as one UTF-8 line.
    const std::string drop_missing = "\u25a0 ERROR opening file: C:\\TRIBBS\\DOOR.SYS!";
    const std::string users_unopened = "Unable to open: C:\\TRIBBS\\MWORK\\USERS.DAT";
    // The configuration, the drop file and USERS.DAT are required, so a wrong kind of file there
    // gives status 1 and a message. names.dat is not: whatever takes its place, the caller still
    // passes, because the lock is over.
    struct Case {
        const char* name;
        const char* file;
        Kind kind;
        int status;
        std::string message;  // empty: a pass
    } cases[] = {
        {"/dev/zero as MIRWAY22.CFG", "MIRWAY/MIRWAY22.CFG", Kind::zero, 1, cfg_missing},
        {"a FIFO as MIRWAY22.CFG", "MIRWAY/MIRWAY22.CFG", Kind::fifo, 1, cfg_missing},
        {"/dev/zero as DOOR.SYS", "TRIBBS/DOOR.SYS", Kind::zero, 1, drop_missing},
        {"/dev/urandom as DOOR.SYS", "TRIBBS/DOOR.SYS", Kind::urandom, 1, drop_missing},
        {"a FIFO as DOOR.SYS", "TRIBBS/DOOR.SYS", Kind::fifo, 1, drop_missing},
        {"/dev/zero as names.dat: an empty list", "MIRWAY/names.dat", Kind::zero, 0, ""},
        {"a FIFO as names.dat", "MIRWAY/names.dat", Kind::fifo, 0, ""},
        {"a directory as names.dat", "MIRWAY/names.dat", Kind::directory, 0, ""},
        {"a directory as USERS.DAT", "TRIBBS/MWORK/USERS.DAT", Kind::directory, 1, users_unopened},
        {"/dev/zero as USERS.DAT", "TRIBBS/MWORK/USERS.DAT", Kind::zero, 1, users_unopened},
    };
    for (const Case& c : cases) {
        e2e::BbsTree tree;
        put_in_place(tree.dir / c.file, c.kind);
        const std::string before = tree.read(doors_tmp);
        e2e::DoorRun r = e2e::run_door(tree, headless());
        expect_outcome(tree, before, r, c.status, c.message, c.name);
    }
}

TEST(Files, AMissingNworkIsTheDataLayersMessage) {
    e2e::BbsTree tree;
    // DOORS.TMP goes with its folder, so there is no record to compare and expect_outcome cannot
    // be used. The last check makes sure that the door does not create the folder again.
    std::filesystem::remove_all(tree.dir / "TRIBBS/NWORK");
    e2e::DoorRun r = e2e::run_door(tree, headless());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Unable to open: C:\\TRIBBS\\NWORK\\DOORS.TMP"), std::string::npos)
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(tree.dir / "TRIBBS/NWORK"));
}

TEST(CommandLine, HostPathOfTheKitFileAndTheDrives) {
    test::TempDir elsewhere;
    // The file is there and filled in, so the case turns on where it lies and not on a missing
    // file.
    elsewhere.write("DOOR.CFG", "GAP\r\nC:\\TRIBBS\r\n\r\n\r\n0\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> machine;
        std::string kit_file;  // relative to the tree, or absolute
        int status;
        std::string message;
    } cases[] = {
        {"the kit file as a host path under C:", {}, "MIRWAY/DOOR.CFG", 0, ""},
        {"a host path under no drive",
         {},
         elsewhere / "DOOR.CFG",
         1,
         elsewhere / "DOOR.CFG" +
             " lies on no DOS drive: map one that holds it, for example --drive=D:" +
             elsewhere.path()},
        {"a drive that does not exist",
         {"--drive=D:/nonexistent"},
         "MIRWAY/DOOR.CFG",
         1,
         "mirway22: --drive=D:/nonexistent: No such file or directory\n"},
        {"a drive that is a file",
         {"--drive=D:/etc/passwd"},
         "MIRWAY/DOOR.CFG",
         1,
         "mirway22: --drive=D:/etc/passwd: not a directory\n"},
    };
    for (const Case& c : cases) {
        e2e::BbsTree tree;
        const std::string before = tree.read(doors_tmp);
        e2e::DoorOptions o = headless();
        for (const std::string& m : c.machine) o.machine.push_back(m);
        // A relative name can only be completed here, as each case has its own tree. In both forms
        // the door gets a full host path instead of the default DOOR.CFG.
        o.door = {c.kit_file[0] == '/' ? c.kit_file : tree.dir / c.kit_file};
        e2e::DoorRun r = e2e::run_door(tree, o);
        expect_outcome(tree, before, r, c.status, c.message, c.name);
    }
}

}  // namespace
