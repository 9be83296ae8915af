// The --drive directories checked at start, and host paths among the DOS
// program's arguments given as the DOS path of the drive that holds them.
#include "pc/launch/drives.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_machine.h"

namespace {

// Each case maps one host directory as D: and compares both the result and the whole message. A
// good directory must leave the error empty, and a bad one is named behind the option as the user
// would type it, so /nonexistent gives --drive=D:/nonexistent and then the reason.
TEST(Drives, EachMustBeAnExistingDirectory) {
    test::TempDir dir;
    dir.write("file", "");
    struct Case {
        const char* name;
        std::string given;
        bool ok;
        std::string message;
    } cases[] = {
        {"a directory", dir.path(), true, ""},
        {"missing", "/nonexistent", false, "--drive=D:/nonexistent: No such file or directory"},
        {"a file", dir / "file", false, "--drive=D:" + dir / "file" + ": not a directory"},
    };
    for (const auto& c : cases) {
        pc::Config config;
        // Drives are indexed by letter counted from A, so D: is slot 3. The config is new for each
        // case, so no drive carries over.
        config.drives['D' - 'A'] = c.given;
        std::string error;
        EXPECT_EQ(pc::check_drives(config, error), c.ok) << "case=" << c.name;
        EXPECT_EQ(error, c.message) << "case=" << c.name;
    }
}

TEST(Drives, ARelativeDirectoryIsMadeAbsolute) {
    test::TempDir dir;
    // The file is written only so that bbs exists as a directory for the check to find.
    dir.write("bbs/x", "");
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    // The working directory belongs to the whole process. It has to change here because the drive
    // is given as plain "bbs", which names a directory only when seen from the temporary one.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    pc::Config config;
    config.drives['C' - 'A'] = "bbs";
    std::string error;
    bool ok = pc::check_drives(config, error);
    // Going back comes before the expectations, so later tests do not run inside the temporary
    // directory. It also sharpens the last check: a drive root still held as "bbs" would not equal
    // the absolute path.
    ASSERT_EQ(chdir(old), 0);
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(config.drive_root('C'), dir / "bbs");
}

TEST(Drives, HostPathArgumentsBecomeDosPaths) {
    test::TempDir dir;
    dir.write("bbs/node1/DOOR.CFG", "");
    dir.write("bbs/tribbs/x", "");
    // The link made below tells two readings of ".." apart. For tribbs/out/../node1/DOOR.CFG,
    // dropping names from the text gives tribbs/node1/DOOR.CFG, while following the link to tribbs
    // and then going up gives node1/DOOR.CFG, which is the answer expected.
    const std::string bbs = dir / "bbs";
    // A link: bbs/tribbs/out -> bbs/tribbs (so out/.. is bbs).
    ASSERT_EQ(symlink((bbs + "/tribbs").c_str(), (bbs + "/tribbs/out").c_str()), 0);
    struct Case {
        const char* name;
        // Letters must be capitals, as the loop turns them into an index by subtracting 'A'. The
        // roots do not pass through check_drives here, so a trailing slash or a directory that was
        // never made, such as bbs/node, reaches dos_argument as written.
        std::vector<std::pair<char, std::string>> drives;
        std::string arg;
        bool ok;
        // When ok is false this holds just a letter and a colon, the first one free from C: on.
        // With C: mapped the message proposes D:, and with C: and D: mapped it proposes E:.
        std::string dos;  // or the drive the message proposes
    } cases[] = {
        {"under C:", {{'C', bbs}}, bbs + "/node1/DOOR.CFG", true, "C:\\node1\\DOOR.CFG"},
        {"a file not there yet", {{'C', bbs}}, bbs + "/node1/NEW.CFG", true, "C:\\node1\\NEW.CFG"},
        {"directly in the root", {{'C', bbs}}, bbs + "/DOOR.CFG", true, "C:\\DOOR.CFG"},
        {"trailing slash on the drive",
         {{'C', bbs + "/"}},
         bbs + "/node1/DOOR.CFG",
         true,
         "C:\\node1\\DOOR.CFG"},
        {"dots in the argument",
         {{'C', bbs}},
         bbs + "/tribbs/../node1/./DOOR.CFG",
         true,
         "C:\\node1\\DOOR.CFG"},
        {"the deepest drive wins",
         {{'C', dir.path()}, {'D', bbs}},
         bbs + "/node1/DOOR.CFG",
         true,
         "D:\\node1\\DOOR.CFG"},
        {"a sibling name is not inside",
         {{'C', bbs + "/node"}},
         bbs + "/node1/DOOR.CFG",
         false,
         "D:"},
        {"under no drive",
         {{'C', bbs + "/tribbs"}, {'D', "/usr"}},
         bbs + "/node1/DOOR.CFG",
         false,
         "E:"},
        {"no --drive: the current drive is /",
         {},
         bbs + "/node1/DOOR.CFG",
         true,
         "C:" +
             [&] {
                 // With no drive mapped the expected path is the whole host path with its slashes
                 // turned, so /tmp/a/bbs would become C:\tmp\a\bbs. It is worked out here because
                 // the temporary directory's name is known only when the test runs.
                 std::string s = bbs + "/node1/DOOR.CFG";
                 for (char& ch : s)
                     if (ch == '/') ch = '\\';
                 return s;
             }()},
        {"a word", {{'C', bbs}}, "LOCAL", true, "LOCAL"},
        {"a number", {{'C', bbs}}, "5", true, "5"},
        {"a relative path", {{'C', bbs}}, "node1/DOOR.CFG", true, "node1/DOOR.CFG"},
        {"a DOS switch", {{'C', bbs}}, "/L", true, "/L"},
        {"switches in a row", {{'C', bbs}}, "/W/P", true, "/W/P"},
        {"a DOS path", {{'C', bbs}}, "C:\\NODE1\\DOOR.CFG", true, "C:\\NODE1\\DOOR.CFG"},
        // A link inside the drive to a directory beside it: "lnk/.." is where
        // the link leads's parent, as the kernel goes, not the drive's root.
        {"a link's .. goes where the link leads",
         {{'C', bbs}},
         bbs + "/tribbs/out/../node1/DOOR.CFG",
         true,
         "C:\\node1\\DOOR.CFG"},
    };
    for (const auto& c : cases) {
        pc::Config config;
        for (const auto& [letter, root] : c.drives) config.drives[size_t(letter - 'A')] = root;
        std::string out, error;
        EXPECT_EQ(pc::dos_argument(config, c.arg, out, error), c.ok) << "case=" << c.name;
        if (c.ok) {
            EXPECT_EQ(out, c.dos) << "case=" << c.name;
        } else {
            // The proposal is the directory that holds the file, not the file itself. The text
            // ends in /node1 because both refused cases name a file there; a refused case
            // elsewhere would need its own directory.
            EXPECT_EQ(error,
                      c.arg + " lies on no DOS drive: map one that holds it, for example --drive=" +
                          c.dos + bbs + "/node1")
                << "case=" << c.name;
        }
    }
}

// A link inside the drive to a directory outside it: "lnk/../x" names a
// file outside the drive, and is refused with where it lies.
TEST(Drives, ALinksParentOutsideTheDriveIsRefused) {
    test::TempDir dir;
    dir.write("node1/x", "");
    dir.write("outside/DOOR.CFG", "");
    // The link is made before its target exists, which symlink allows. The write below then
    // creates outside/deeper, so the link leads somewhere by the time the argument is resolved.
    ASSERT_EQ(symlink((dir / "outside/deeper").c_str(), (dir / "node1/lnk").c_str()), 0);
    dir.write("outside/deeper/x", "");
    pc::Config config;
    config.drives['C' - 'A'] = dir / "node1";
    std::string out, error;
    // Read as text this would be node1/DOOR.CFG, inside C:. Through the link it is
    // outside/deeper/.. and so outside/DOOR.CFG, which C: does not hold.
    const std::string arg = dir / "node1/lnk/../DOOR.CFG";
    EXPECT_FALSE(pc::dos_argument(config, arg, out, error));
    EXPECT_EQ(error, arg + " lies on no DOS drive: map one that holds it, for example --drive=D:" +
                         dir / "outside");
}

}  // namespace
