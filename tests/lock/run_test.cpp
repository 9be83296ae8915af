// The door's whole run on the example BBS: pass, lock, and the fatal messages
// in the order the run meets them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "example_bbs.h"
#include "pc/core/clock.h"
#include "support/door_record.h"

namespace {

const char* const doors_tmp = "TRIBBS/NWORK/DOORS.TMP";

// The date is fixed, so a case sets only the time of day. A clock earlier than the call's start
// therefore has to be taken by the door as the next day.
int64_t at(int hour, int minute) { return pc::local_time_ns(2026, 12, 24, hour, minute, 0); }

TEST(Run, PassesOrLocks) {
    struct Case {
        const char* name;
        int64_t clock;
        int line;  // DOOR.SYS line to change, 0 for none
        const char* text;
        bool pass;
    };
    const Case cases[] = {
        {"locked", at(12, 0), 0, "", false},
        {"one minute before", at(12, 14), 0, "", false},
        {"time up", at(12, 15), 0, "", true},
        {"exempt name", at(12, 0), 10, "VISITING friend", true},
        {"percentage", at(12, 0), 26, "1", true},
        {"419 per cent", at(12, 0), 26, "3", true},
        {"midnight passes", at(0, 10), 44, "23:55", true},
        {"before midnight", at(23, 59), 44, "23:55", false},
        {"hour carry", at(12, 15), 44, "11:59", true},
        {"call without zero", at(9, 49), 44, "9:35", false},
        {"call without zero, time up", at(9, 50), 44, "9:35", true},
        {"clock below the call's start: the next day", at(11, 0), 0, "", true},
        {"user equal to count", at(12, 0), 26, "3", true},
    };
    for (const Case& c : cases) {
        test::ExampleBbs bbs;
        if (c.line) bbs.set_line("TRIBBS/DOOR.SYS", c.line, c.text);
        // Read after the case's edit and before the run, so that any difference later is the
        // door's own work.
        const std::string before = bbs.read(doors_tmp);
        test::TestMachine tm(bbs.config(), c.clock);
        // The status is 0 for a pass and for a lock alike; only the bytes of DOORS.TMP tell the
        // two apart.
        EXPECT_EQ(bbs.run_door(tm), 0) << "case=" << c.name << " " << tm.console.output;
        EXPECT_EQ(bbs.read(doors_tmp), c.pass ? test::passed_door_record(before) : before)
            << "case=" << c.name;
    }
}

// User 2's three counters, little-endian at their record offsets.
void set_counters(const test::ExampleBbs& bbs, int32_t posted, int32_t addend, int32_t divisor) {
    std::string users = bbs.read("TRIBBS/MWORK/USERS.DAT");
    // User 2's record begins at byte 1024, so posted lands at 1024 + 448 = 1472. The cast to
    // unsigned lets a negative value be cut into bytes by plain shifts: -5 is stored as FB FF FF
    // FF.
    auto put = [&](size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) users[1024 + at + size_t(i)] = char(uint32_t(v) >> (8 * i));
    };
    put(448, posted);
    put(432, addend);
    put(436, divisor);
    bbs.write("TRIBBS/MWORK/USERS.DAT", users);
}

TEST(Run, CountersAndThresholdDecide) {
    struct Case {
        const char* name;
        int32_t posted, addend, divisor;
        const char* threshold;
        bool pass;
    };
    // The results fit (posted + addend) * 100 / divisor, passing at or above the threshold: (4 +
    // 1) * 100 / 10 = 50 meets 50, while 40 misses 41. 21 over 5 would be 420 exactly, but the
    // door is expected to reach 419, so it fails against 420 and passes against 419. A zero
    // divisor gives no percentage and passes. Signs count: -50 is below 0, and -100 meets -100.
    const Case cases[] = {
        {"no percentage", 7, 3, 0, "50", true},
        {"equal to the threshold", 4, 1, 10, "50", true},
        {"one below", 4, 0, 10, "41", false},
        {"419 against 420", 21, 0, 5, "420", false},
        {"419 against 419", 21, 0, 5, "419", true},
        {"negative, threshold 0", -5, 0, 10, "0", false},
        {"negative divisor", 1, 0, -1, "-100", true},
        {"negative threshold", 1, 0, 10, "-5", true},
    };
    for (const Case& c : cases) {
        test::ExampleBbs bbs;
        set_counters(bbs, c.posted, c.addend, c.divisor);
        bbs.set_line("MIRWAY/MIRWAY22.CFG", 7, c.threshold);
        const std::string before = bbs.read(doors_tmp);
        // At 12:00 the time lock still holds, so a pass can come only from the counters.
        test::TestMachine tm(bbs.config(), at(12, 0));
        EXPECT_EQ(bbs.run_door(tm), 0) << "case=" << c.name << " " << tm.console.output;
        EXPECT_EQ(bbs.read(doors_tmp), c.pass ? test::passed_door_record(before) : before)
            << "case=" << c.name;
    }
}

// The kit reads its drop file from DOOR.CFG's directory before the lock
// reads DOOR.SYS; a whole copy there lets the lock's own checks be seen.
void kit_reads_its_own_copy(const test::ExampleBbs& bbs) {
    // The copy has to be taken while TRIBBS/DOOR.SYS is still whole, so call this before cutting
    // or changing that file.
    bbs.write("KIT/DOOR.SYS", bbs.read("TRIBBS/DOOR.SYS"));
    bbs.set_line("MIRWAY/DOOR.CFG", 2, "C:\\KIT");
}

TEST(Run, FatalMessagesInTheOrderOfTheRun) {
    struct Case {
        const char* name;
        const char* file;  // under the tree; empty: none changed
        int keep;          // lines kept, or -1 to remove the file, 0 to change a line
        int line;
        const char* text;
        const char* message;
    };
    // 73 characters and the 8 of DOOR.SYS make 81, one over the limit of 80 even before a
    // separator. The string must outlive the table, which keeps only a pointer to its text.
    const std::string long_dir(73, 'D');
    const Case cases[] = {
        {"no MIRWAY22.CFG", "MIRWAY/MIRWAY22.CFG", -1, 0, "",
         "WARNING - MIRWAY22.CFG does not exist!!\n"},
        {"MIRWAY22.CFG of 1 line", "MIRWAY/MIRWAY22.CFG", 1, 0, "",
         "Not enough lines in MIRWAY22.CFG\n"},
        {"MIRWAY22.CFG of 5 lines", "MIRWAY/MIRWAY22.CFG", 5, 0, "",
         "Not enough lines in MIRWAY22.CFG\n"},
        {"MIRWAY22.CFG of 6 lines", "MIRWAY/MIRWAY22.CFG", 6, 0, "",
         "Not enough lines in MIRWAY22.CFG\n"},
        {"no DOOR.SYS", "TRIBBS/DOOR.SYS", -1, 0, "", "WARNING - DOOR.SYS does not exist!!\n"},
        {"DOOR.SYS of 5 lines", "TRIBBS/DOOR.SYS", 5, 0, "", "Not enough lines in DOOR.SYS!!\n"},
        {"DOOR.SYS of 9 lines", "TRIBBS/DOOR.SYS", 9, 0, "", "Not enough lines in DOOR.SYS\n"},
        {"DOOR.SYS of 30 lines", "TRIBBS/DOOR.SYS", 30, 0, "", "Not enough lines in DOOR.SYS!\n"},
        {"DOOR.SYS of 43 lines", "TRIBBS/DOOR.SYS", 43, 0, "", "Not enough lines in DOOR.SYS!\n"},
        {"user 0", "TRIBBS/DOOR.SYS", 0, 26, "0", "User Number must be 1 or higher.\n"},
        {"user -1", "TRIBBS/DOOR.SYS", 0, 26, "-1", "User Number must be 1 or higher.\n"},
        {"user one past the end", "TRIBBS/DOOR.SYS", 0, 26, "4", "User Number is to high!!\n"},
        {"user 65537", "TRIBBS/DOOR.SYS", 0, 26, "65537", "User Number is to high!!\n"},
        {"line 2 too long", "MIRWAY/MIRWAY22.CFG", 0, 2, long_dir.c_str(),
         "MIRWAY22.CFG line 2 is too long: the directory and DOOR.SYS must fit in 80 characters\n"},
    };
    for (const Case& c : cases) {
        test::ExampleBbs bbs;
        kit_reads_its_own_copy(bbs);
        if (c.keep < 0) std::remove(bbs.here.dir.operator/(c.file).c_str());
        if (c.keep > 0) bbs.keep_lines(c.file, c.keep);
        if (c.keep == 0) bbs.set_line(c.file, c.line, c.text);
        const std::string before = bbs.read(doors_tmp);
        // At 12:30 the 15 minutes are over and an undisturbed run would pass, so an unchanged
        // DOORS.TMP shows that the error stopped the run before the update.
        test::TestMachine tm(bbs.config(), at(12, 30));
        EXPECT_EQ(bbs.run_door(tm), 1) << "case=" << c.name;
        // The whole output is compared, so a second message after the first fatal one would fail
        // the case too.
        EXPECT_EQ(tm.console.output, c.message) << "case=" << c.name;
        EXPECT_EQ(bbs.read(doors_tmp), before) << "case=" << c.name;
    }
}

TEST(Run, ExemptCallerStillNeedsTheWholeDropFile) {
    test::ExampleBbs bbs;
    kit_reads_its_own_copy(bbs);
    bbs.set_line("TRIBBS/DOOR.SYS", 10, "Sysop");
    bbs.keep_lines("TRIBBS/DOOR.SYS", 30);
    const std::string before = bbs.read(doors_tmp);
    test::TestMachine tm(bbs.config(), at(12, 0));
    EXPECT_EQ(bbs.run_door(tm), 1);
    EXPECT_EQ(tm.console.output, "Not enough lines in DOOR.SYS!\n");
    EXPECT_EQ(bbs.read(doors_tmp), before);
}

TEST(Run, PassWithoutRecordOneChangesNothing) {
    struct Case {
        const char* name;
        bool present;
        std::string bytes;
    };
    // A record is 42 bytes, so 41 is the longest file that still lacks a whole record 1.
    const Case cases[] = {
        {"missing", false, ""}, {"empty", true, ""}, {"41 bytes", true, std::string(41, 'x')}};
    for (const Case& c : cases) {
        test::ExampleBbs bbs;
        std::remove(bbs.here.dir.operator/(doors_tmp).c_str());
        if (c.present) bbs.write(doors_tmp, c.bytes);
        // An hour into the call the time is up, so the door does go on to update the record.
        test::TestMachine tm(bbs.config(), at(13, 0));
        EXPECT_EQ(bbs.run_door(tm), 1) << "case=" << c.name;
        EXPECT_NE(
            tm.console.output.find("No door record to update in C:\\TRIBBS\\NWORK\\DOORS.TMP"),
            std::string::npos)
            << "case=" << c.name << " " << tm.console.output;
        // A failed update must neither create a missing file nor, as the next check shows, pad or
        // cut a short one.
        struct stat st {};
        EXPECT_EQ(::stat(bbs.here.dir.operator/(doors_tmp).c_str(), &st) == 0, c.present)
            << "case=" << c.name;
        if (c.present) {
            EXPECT_EQ(bbs.read(doors_tmp), c.bytes) << "case=" << c.name;
        }
    }
}

TEST(Run, PassWhereTheDoorFileCannotBeOpened) {
    struct Case {
        const char* name;
        void (*place)(const std::string& nwork);
    };
    // Each function gets the host path of NWORK and spoils it in its own way. What is there goes
    // first, since a directory or FIFO cannot be made under a name already in use. Opening a FIFO
    // can block until its other end is opened, so that case also guards against a door that hangs.
    const Case cases[] = {
        {"no NWORK directory",
         [](const std::string& nwork) { std::filesystem::remove_all(nwork); }},
        {"NWORK is a file",
         [](const std::string& nwork) {
             std::filesystem::remove_all(nwork);
             std::ofstream(nwork) << "x";
         }},
        {"a directory in its place",
         [](const std::string& nwork) {
             std::filesystem::remove(nwork + "/DOORS.TMP");
             std::filesystem::create_directory(nwork + "/DOORS.TMP");
         }},
        {"a FIFO in its place",
         [](const std::string& nwork) {
             std::filesystem::remove(nwork + "/DOORS.TMP");
             mkfifo((nwork + "/DOORS.TMP").c_str(), 0600);
         }},
    };
    for (const Case& c : cases) {
        test::ExampleBbs bbs;
        // The directory is given in lower case, while the message below has it in capitals: the
        // door reports the path in its DOS form, not as typed.
        bbs.set_line("MIRWAY/MIRWAY22.CFG", 2, "c:\\tribbs");
        c.place(bbs.here.dir / "TRIBBS/NWORK");
        test::TestMachine tm(bbs.config(), at(13, 0));
        EXPECT_EQ(bbs.run_door(tm), 1) << "case=" << c.name;
        EXPECT_EQ(tm.console.output, "Unable to open: C:\\TRIBBS\\NWORK\\DOORS.TMP")
            << "case=" << c.name;
        // 1.1 seconds leaves a tenth of a second beside the one-second pause, so retrying the open
        // for longer would fail here.
        EXPECT_LE(tm.machine.elapsed_ns(), int64_t{1'100'000'000})
            << "case=" << c.name << ": the kit's pause only";
        // Where a directory has taken the file's name, the door must not create a DOORS.TMP inside
        // it.
        EXPECT_FALSE(std::filesystem::exists(bbs.here.dir / "TRIBBS/NWORK/DOORS.TMP/DOORS.TMP"));
    }
}

TEST(Run, MissingNamesListIsCreatedEmpty) {
    test::ExampleBbs bbs;
    // The bare name works because the ExampleBbs constructor has made MIRWAY the current
    // directory; it is the same file that is read below as MIRWAY/names.dat.
    std::remove("names.dat");
    test::TestMachine tm(bbs.config(), at(12, 0));
    EXPECT_EQ(bbs.run_door(tm), 0);
    EXPECT_EQ(bbs.read("MIRWAY/names.dat"), "");
    // The empty text above is not taken as proof that the file is there; stat checks that
    // separately.
    struct stat st {};
    EXPECT_EQ(::stat("names.dat", &st), 0);
}

}  // namespace
