/*
 * Checks the start-up that opens the BBS's shared data files, the path each global record file
 * gets, and the closing of streams at the end. The tests fill a temporary tree, set main_dir and
 * node_dir where the defaults do not fit, and call open_bbs_data or a single open. They then look
 * at the global file objects, at what exists on the host and at the console. Those objects outlive
 * a single test, so the fixture closes the streams before it builds a new machine.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "bbs_fixture.h"
#include "pc/models/dos/files.h"

namespace {

using test::BbsFixture;
namespace fs = std::filesystem;

class Environment : public BbsFixture {
protected:
    // The sizes carry the expected counts: 3 * 1024 bytes are three conferences, and 5 * 4096 +
    // 100 bytes are five file areas with a remainder that must not be counted.
    void write_bbs() {
        dir.write(bbs("SYSDAT1.DAT"), std::string(4096, 'S'));
        dir.write(bbs("MWORK/MCONF.DAT"), std::string(3 * 1024, 'M'));
        dir.write(bbs("MWORK/FAREA.DAT"), std::string(5 * 4096 + 100, 'F'));
    }
    bool exists(const std::string& name) { return fs::exists(dir / bbs(name)); }
};

// The five user and index files do not exist beforehand and must be created empty and left open.
// The configuration files are only read at start-up and must be closed again.
TEST_F(Environment, OpenBbsDataOnAFreshTree) {
    write_bbs();
    open_bbs_data();
    EXPECT_EQ(share_installed, 1);
    EXPECT_EQ(conference_count, 3);
    EXPECT_EQ(file_area_count, 5);
    EXPECT_EQ(sysdat1_file.record.bytes[4095], 'S');
    const char* created[] = {"MWORK/USERS.DAT", "MWORK/USERS.SPM", "MWORK/USERS.SPF",
                             "MWORK/USERS.IDX", "MWORK/ALIAS.IDX"};
    for (const char* name : created) {
        EXPECT_TRUE(exists(name)) << "case=" << name;
        EXPECT_EQ(fs::file_size(dir / bbs(name)), 0u) << "case=" << name;
    }
    const RecordFile* open_after[] = {&users_file, &users_spm_file, &users_spf_file, &users_index,
                                      &alias_index};
    for (const RecordFile* f : open_after) EXPECT_EQ(f->is_open, 1) << "case=" << f->file_path;
    const RecordFile* closed_after[] = {&sysdat1_file, &mconf_file, &farea_file, &doors_file};
    for (const RecordFile* f : closed_after) EXPECT_EQ(f->is_open, 0) << "case=" << f->file_path;

    // The exit handler it registered closes the rest.
    tm->machine.run_exit_handlers();
    for (const RecordFile* f : open_after) EXPECT_EQ(f->is_open, 0) << "case=" << f->file_path;
}

// In round k the k-th file is replaced by a directory, so opening has to stop there. For k = 4,
// USERS.DAT at index 3 must exist, while the files at 5 to 7 must not have been created yet.
TEST_F(Environment, OpensInItsOrderAndStopsAtTheFirstFailure) {
    const char* order[] = {"SYSDAT1.DAT",     "MWORK/MCONF.DAT", "MWORK/FAREA.DAT",
                           "MWORK/USERS.DAT", "MWORK/USERS.SPM", "MWORK/USERS.SPF",
                           "MWORK/USERS.IDX", "MWORK/ALIAS.IDX"};
    const size_t files = std::size(order);
    for (size_t k = 0; k < files; ++k) {
        start(true);
        // Files created in the previous round would otherwise still be there and fail the check
        // for later ones.
        fs::remove_all(dir / "bbs");
        write_bbs();
        fs::remove(dir / bbs(order[k]));
        fs::create_directories(dir / bbs(order[k]));  // a directory never opens
        EXPECT_EQ(tm->run([] { open_bbs_data(); }), 1) << "case=" << order[k];
        std::string path = std::string("C:\\BBS\\") + order[k];
        for (char& c : path)
            if (c == '/') c = '\\';
        EXPECT_EQ(console(), "Unable to open: " + path) << "case=" << order[k];
        // Indexes 0 to 2 are written by write_bbs, so their presence says nothing about how far
        // opening came. Both loops therefore begin at 3 or later.
        for (size_t earlier = 3; earlier < k; ++earlier)
            EXPECT_TRUE(exists(order[earlier])) << "case=" << order[k];
        for (size_t later = std::max<size_t>(k + 1, 3); later < files; ++later)
            EXPECT_FALSE(exists(order[later])) << "case=" << order[k];
    }
}

TEST_F(Environment, MissingDirectoriesAreReportedWhereTheyAreFirstNeeded) {
    struct Case {
        const char* name;
        const char* main_dir;
        const char* message;
    } cases[] = {
        {"no main directory", "C:\\NOBBS", "Unable to open: C:\\NOBBS\\SYSDAT1.DAT"},
        {"no MWORK", "C:\\BARE\\", "Unable to open: C:\\BARE\\MWORK\\MCONF.DAT"},
    };
    // With only this file in place, opening gets past SYSDAT1.DAT and fails at the first path that
    // needs MWORK.
    dir.write("bare/SYSDAT1.DAT", std::string(4096, 'S'));
    for (const auto& c : cases) {
        start(true);
        std::strcpy(main_dir, c.main_dir);
        EXPECT_EQ(tm->run([] { open_bbs_data(); }), 1) << "case=" << c.name;
        EXPECT_EQ(console(), c.message) << "case=" << c.name;
        EXPECT_EQ(elapsed_ms(), 0) << "case=" << c.name;
    }
}

// SYSDAT1.DAT is not written here: opening creates it empty, and then reading its record 1 fails.
// The empty MCONF.DAT is there so that the directories exist.
TEST_F(Environment, EmptySysdat1EndsTheProgram) {
    dir.write(bbs("MWORK/MCONF.DAT"), "");
    EXPECT_EQ(tm->run([] { open_bbs_data(); }), 1);
    EXPECT_EQ(console(), "Unable to read record 1 of C:\\BBS\\SYSDAT1.DAT");
    EXPECT_TRUE(exists("SYSDAT1.DAT"));
    EXPECT_FALSE(exists("MWORK/FAREA.DAT"));
}

TEST_F(Environment, CloseAllStreamsClosesEachStreamOnce) {
    write_bbs();
    open_bbs_data();
    // The number is taken while the stream is open, as fp cannot be used once it is closed.
    int users_fd = pc::dos::handle(users_file.fp);
    close_all_streams();
    // A descriptor opened now may reuse the number; the destructors' close
    // must leave it alone.
    int fd = ::open((dir / bbs("SYSDAT1.DAT")).c_str(), O_RDONLY | O_CLOEXEC);
    // open returns the lowest free number, so the new descriptor is expected to take over the one
    // users_file had. Without this match the closes below would prove nothing.
    EXPECT_EQ(fd, users_fd);
    users_file.close();
    users_spm_file.close();
    alias_index.close();
    // F_GETFD gives -1 for a closed descriptor, so another result means the repeated closes did
    // not touch it.
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    ::close(fd);
}

TEST_F(Environment, EachFileWhereItLies) {
    dir.write(bbs("MWORK/.keep"), "");
    dir.write(bbs("NWORK/.keep"), "");
    // One directory has no trailing backslash and the other has one; the paths must come out the
    // same either way.
    std::strcpy(main_dir, "C:\\BBS");
    std::strcpy(node_dir, "C:\\BBS\\");
    struct Case {
        RecordFile* file;
        void (*open)();
        const char* path;
    } cases[] = {
        {&sysdat1_file, [] { sysdat1_file.open(); }, "C:\\BBS\\SYSDAT1.DAT"},
        {&sysdat2_file, [] { sysdat2_file.open(); }, "C:\\BBS\\SYSDAT2.DAT"},
        {&node_file, [] { node_file.open(); }, "C:\\BBS\\NODE.DAT"},
        {&users_file, [] { users_file.open(); }, "C:\\BBS\\MWORK\\USERS.DAT"},
        {&users_index, [] { users_index.open(0); }, "C:\\BBS\\MWORK\\USERS.IDX"},
        {&alias_index, [] { alias_index.open(1); }, "C:\\BBS\\MWORK\\ALIAS.IDX"},
        {&users_spm_file, [] { users_spm_file.open(); }, "C:\\BBS\\MWORK\\USERS.SPM"},
        {&users_spf_file, [] { users_spf_file.open(); }, "C:\\BBS\\MWORK\\USERS.SPF"},
        {&mconf_file, [] { mconf_file.open(); }, "C:\\BBS\\MWORK\\MCONF.DAT"},
        {&network_file, [] { network_file.open(); }, "C:\\BBS\\MWORK\\NETWORK.DAT"},
        {&mhdr_file, [] { mhdr_file.open(7); }, "C:\\BBS\\MWORK\\M0007.HDR"},
        {&farea_file, [] { farea_file.open(); }, "C:\\BBS\\MWORK\\FAREA.DAT"},
        {&doors_file, [] { doors_file.open(); }, "C:\\BBS\\NWORK\\DOORS.TMP"},
        {&whoson_file, [] { whoson_file.open(); }, "C:\\BBS\\MWORK\\WHOSON.DAT"},
        {&events_file, [] { events_file.open("events.dat"); }, "C:\\BBS\\NWORK\\EVENTS.DAT"},
    };
    for (const auto& c : cases) {
        c.open();
        EXPECT_EQ(c.file->is_open, 1) << "case=" << c.path;
        EXPECT_STREQ(c.file->file_path, c.path) << "case=" << c.path;
    }
    // 0 and 1 choose the user and alias index. Other numbers leave the object as it was: open on
    // its file here, closed for the new object below.
    users_index.open(2);  // opens nothing, stays on its file
    EXPECT_STREQ(users_index.file_path, "C:\\BBS\\MWORK\\USERS.IDX");
    EXPECT_EQ(users_index.is_open, 1);
    USERS_IDX fresh;
    fresh.open(-1);
    EXPECT_EQ(fresh.is_open, 0);
}

}  // namespace

namespace {

TEST_F(Environment, CloseAllStreamsClosesEveryOtherStreamToo) {
    dir.write(bbs("LOCK.ANS"), "art");
    // A file being shown, and one read in binary, when the run was ended.
    FILE* shown = pc::dos::fopen("C:\\BBS\\LOCK.ANS", "rt");
    FILE* binary = pc::dos::fopen("C:\\BBS\\LOCK.ANS", "rb");
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(binary, nullptr);
    // Numbers are kept because the FILE pointers are no longer valid after the close.
    int fds[] = {pc::dos::handle(shown), pc::dos::handle(binary)};
    close_all_streams();
    for (int fd : fds) EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "case=fd " << fd;
    // 0 shows that no stream was left for a second pass to close.
    EXPECT_EQ(pc::dos::close_all(), 0);
}

}  // namespace
