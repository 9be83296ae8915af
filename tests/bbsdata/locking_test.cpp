/*
 * Checks how record reads and writes behave while another node holds a byte range of DOORS.TMP. A
 * lock is taken on the host file, a hook on the machine's entry points lets it go at a set time,
 * and the read or write under test runs in between. The machine's clock then tells in which
 * attempt the record was obtained. Hooks and replaced interrupt functions belong to the current
 * machine, so they must be set after start.
 */
#include <fcntl.h>
#include <unistd.h>

#include "bbs_fixture.h"
#include "support/lock_holder.h"

namespace {

using test::BbsFixture;
using test::pattern;

class Locking : public BbsFixture {
protected:
    // Another node's handle on DOORS.TMP holding bytes [start, start+len).
    int hold(off_t start, off_t len) {
        int fd = ::open((dir / bbs("DOORS.TMP")).c_str(), O_RDWR | O_CLOEXEC);
        // Zeroed because locks of this kind require l_pid to be 0.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = len;
        // An F_OFD_SETLK lock belongs to the open file and not to the process, so it conflicts
        // with a lock taken through another open in this same process. An ordinary F_SETLK lock
        // would not. Closing fd releases it.
        EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
        return fd;
    }
    // Lets the holder go at the first entry point from release_ms on.
    void release_at(int fd, int64_t release_ms) {
        // The hook stays installed after the release; done keeps it from closing the number again
        // once another file may have it.
        tm->machine.at_every_entry([this, fd, release_ms, done = false]() mutable {
            if (!done && elapsed_ms() >= release_ms) {
                ::close(fd);
                done = true;
            }
        });
    }
    std::string requests;
    void spy_on_lock_requests() {
        // Replaces the lock function with one that records the request: AL = 0 locks, CX:DX is the
        // offset and SI:DI the length. CX = 0, DX = 42, SI = 0 and DI = 42 give "lock 42+42;". The
        // cleared carry flag reports success.
        tm->machine.set_function(0x21, 0x5C, [this](pc::Regs& r) {
            requests += r.h.al == 0 ? "lock " : "unlock ";
            requests += std::to_string(uint32_t{r.x.cx} << 16 | r.x.dx) + "+" +
                        std::to_string(uint32_t{r.x.si} << 16 | r.x.di) + ";";
            r.x.cflag = 0;
        });
    }
};

// An attempt and its pause take 2 s, so a lock freed at 1500 ms, during the first pause, is
// obtained at 2000 ms. Sixty attempts last 120 s; the file is then reopened, and a release at
// 120500 ms falls in the next wait. That case holds only byte 41, as one shared byte is enough to
// block the record.
TEST_F(Locking, ReadWaitsWhileAnotherNodeHoldsTheRecord) {
    struct Case {
        const char* name;
        off_t start, len;
        int64_t release_ms;
        int64_t done_ms;
    } cases[] = {
        // Each attempt waits up to a second for the holder, then pauses a second.
        {"held 50 ms: taken when let go", 0, 42, 50, 50},
        {"held 1.5 s: refused once, taken at the next attempt", 0, 42, 1500, 2000},
        {"held 2.5 s: let go during the second attempt's wait", 0, 42, 2500, 2500},
        {"held past the 60 attempts: reopened, waits on", 41, 1, 120'500, 120'500},
        {"neighbouring record held", 42, 42, 1'000'000, 0},
    };
    for (const auto& c : cases) {
        start(true);
        dir.write(bbs("DOORS.TMP"), pattern(84));
        DOORS_TMP doors;
        doors.open("C:\\BBS\\DOORS.TMP");
        int fd = hold(c.start, c.len);
        release_at(fd, c.release_ms);
        doors.read(1);
        EXPECT_EQ(elapsed_ms(), c.done_ms) << "case=" << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(doors.record.bytes), 42), pattern(42))
            << "case=" << c.name;
        EXPECT_EQ(doors.is_open, 1) << "case=" << c.name;
        // Here the read ended before the release time, so the hook has not closed the holder.
        if (elapsed_ms() < c.release_ms) ::close(fd);
    }
}

// Another node's process holds the record while it writes it: the read
// comes the moment it lets go, or dies, and finds what it left in the file.
TEST_F(Locking, AnotherNodesWriteIsSeenAsItLeftIt) {
    const std::string theirs(42, 'N');
    struct Case {
        const char* name;
        bool killed;
        int64_t at_ms;
        std::string record;
    } cases[] = {
        {"it writes the record, then lets go: seen whole", false, 300, theirs},
        {"killed halfway through its write", true, 700,
         theirs.substr(0, 21) + pattern(42).substr(21)},
    };
    for (const auto& c : cases) {
        start(true);
        dir.write(bbs("DOORS.TMP"), pattern(84));
        DOORS_TMP doors;
        doors.open("C:\\BBS\\DOORS.TMP");
        // For the killed case the holder gets only the first 21 bytes, so the record must read
        // back as those followed by the 21 old bytes.
        test::LockHolder holder(dir / bbs("DOORS.TMP"), 0, 42,
                                c.killed ? theirs.substr(0, 21) : "");
        ASSERT_TRUE(holder.holds()) << "case=" << c.name;
        // holds() turns false once the holder has let go or died, so this acts a single time.
        tm->machine.at_every_entry([&] {
            if (holder.holds() && elapsed_ms() >= c.at_ms)
                c.killed ? holder.kill() : holder.write_and_let_go(theirs);
        });
        doors.read(1);
        EXPECT_EQ(elapsed_ms(), c.at_ms) << "case=" << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(doors.record.bytes), 42), c.record)
            << "case=" << c.name;
    }
}

TEST_F(Locking, WriteWaitsForTheRangeToo) {
    dir.write(bbs("NWORK/DOORS.TMP"), std::string(42, '\0'));
    int fd = ::open((dir / bbs("NWORK/DOORS.TMP")).c_str(), O_RDWR | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 42;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    // Waits at 0 to 1 s and 2 to 3 s fail; the third attempt begins at 4000 ms and succeeds at
    // once.
    release_at(fd, 4000);
    DOORS_TMP doors;
    doors.open();
    doors.record.set_door_return_code(5);
    doors.write(1);
    EXPECT_EQ(elapsed_ms(), 4000);
    // The return code is stored low byte first at offset 8, so 5 becomes 05 00.
    EXPECT_EQ(dir.read(bbs("NWORK/DOORS.TMP")).substr(8, 2), std::string("\x05\x00", 2));
}

TEST_F(Locking, LockRequestsOnlyWithShare) {
    struct Case {
        const char* name;
        bool share;
        size_t bytes;
        std::string requests;
    } cases[] = {
        {"SHARE, one record", true, 42, "lock 42+42;unlock 42+42;"},
        {"SHARE, nothing to move", true, 0, ""},
        {"no SHARE", false, 42, ""},
    };
    for (const auto& c : cases) {
        start(c.share);
        requests.clear();
        dir.write(bbs("DOORS.TMP"), pattern(84));
        detect_share();
        EXPECT_EQ(share_installed, c.share ? 1 : 0) << "case=" << c.name;
        // Set after detect_share, so that calls made by the detection stay out of the recorded
        // requests.
        spy_on_lock_requests();
        DOORS_TMP doors;
        doors.open("C:\\BBS\\DOORS.TMP");
        // The locked range follows the stream position, hence offset 42 in the expected request.
        std::fseek(doors.fp, 42, SEEK_SET);
        char buf[42];
        EXPECT_EQ(locked_read(buf, c.bytes, 1, doors.fp), c.bytes ? 1u : 0u) << "case=" << c.name;
        EXPECT_EQ(requests, c.requests) << "case=" << c.name;
    }
}

// With no SHARE there are no lock requests, so the holder's lock on the host file is not noticed
// and the read takes no time.
TEST_F(Locking, WithoutShareAHeldRangeDoesNotStopTheRead) {
    start(false);
    dir.write(bbs("DOORS.TMP"), pattern(42));
    int fd = hold(0, 42);
    detect_share();
    DOORS_TMP doors;
    doors.open("C:\\BBS\\DOORS.TMP");
    doors.read(1);
    EXPECT_EQ(elapsed_ms(), 0);
    EXPECT_EQ(doors.record.bytes[41], 41);
    ::close(fd);
}

}  // namespace

namespace {

// At namespace scope because the exit handler is a plain function and cannot capture a counter.
int exit_handler_runs = 0;
void count_exit() { ++exit_handler_runs; }

// The holder never lets go, so only the end request can stop the call. 121200 ms falls in the
// pause after the first attempt on the reopened file, which waits from 120 to 121 s.
TEST_F(Locking, AnEndAskedForDuringTheWaitEndsTheProgram) {
    struct Case {
        const char* name;
        bool write;
        int64_t asked_ms;
    } cases[] = {
        {"read, first wait", false, 500},
        {"read, first pause", false, 1'500},
        {"read, after reopening", false, 121'200},
        {"write", true, 2'500},
    };
    for (const auto& c : cases) {
        start(true);
        dir.write(bbs("DOORS.TMP"), pattern(84));
        DOORS_TMP doors;
        doors.open("C:\\BBS\\DOORS.TMP");
        int fd = hold(0, 42);
        exit_handler_runs = 0;
        pc::atexit(count_exit);
        tm->machine.set_end_request([this, &c] { return elapsed_ms() >= c.asked_ms; });
        std::optional<int> status = tm->run([&] { c.write ? doors.write(1) : doors.read(1); });
        // An end that was asked for gives status 0, unlike the 1 of a failed transfer, and still
        // runs the exit handlers.
        EXPECT_EQ(status, 0) << "case=" << c.name;
        EXPECT_EQ(exit_handler_runs, 1) << "case=" << c.name;
        // Within the wait or pause in which it was asked.
        EXPECT_GE(elapsed_ms(), c.asked_ms) << "case=" << c.name;
        EXPECT_LT(elapsed_ms(), c.asked_ms + 1000) << "case=" << c.name;
        // Unchanged contents show that the write given up during its wait put nothing into the
        // file.
        EXPECT_EQ(dir.read(bbs("DOORS.TMP")), pattern(84)) << "case=" << c.name;
        ::close(fd);
    }
}

}  // namespace
